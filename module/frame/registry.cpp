/*
 * Keeps the registered classes in one process-wide list, which registration appends to and lookup
 * scans by name.
 */
#include "frame/registry.hpp"

#include <cstdio>
#include <cstdlib>

#include "frame/class_object.hpp"

namespace frame {

namespace {

std::vector<ClassSpec*>& registry() {
  // Built on first use, so a registration made during static initialization finds it ready.
  static std::vector<ClassSpec*> classes;
  return classes;
}

}  // namespace

void register_class(ClassSpec* spec) {
  if (find_class(spec->name) != nullptr) {
    std::fprintf(stderr, "orvalin kernel: class %s registered twice\n", spec->name);
    std::abort();
  }
  registry().push_back(spec);
}

ClassSpec* find_class(std::string_view name) noexcept {
  for (ClassSpec* spec : registry())
    if (name == spec->name) return spec;
  return nullptr;
}

const std::vector<ClassSpec*>& registered_classes() { return registry(); }

}  // namespace frame
