#pragma once
// The classes the class files declare, each registered once when the module
// is loaded. The module decides the order in which classes are added; the
// frame knows none by name.
#include <string_view>
#include <vector>

namespace frame {

struct ClassSpec;

// Aborts when a class of the same name is registered already.
void register_class(ClassSpec* spec);
// The class registered under `name`, or nullptr.
ClassSpec* find_class(std::string_view name) noexcept;
// Every registered class, in no particular order.
const std::vector<ClassSpec*>& registered_classes();

// What a class file keeps of its declaration: the registered class.
struct Registration {
  ClassSpec* spec;
};

}  // namespace frame
