#pragma once
// One visitor from several lambdas, one per alternative:
//   std::visit(Overloaded{[](const A&) { ... }, [](const B&) { ... }}, v);
namespace kernel {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace kernel
