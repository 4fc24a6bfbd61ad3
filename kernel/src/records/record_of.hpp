#pragma once
// The record a value is held in when it is handed out as an object of the
// Python face, where that is not the value itself: record_of<T>::type names it
// (made from a T, giving a value back with value()). Specialised next to the
// values that have one.

namespace kernel {

template <class T>
struct record_of {};

}  // namespace kernel
