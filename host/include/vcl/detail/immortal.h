// Objects that are never freed on purpose, for the libraries' own registries.
#pragma once

namespace vcl {

namespace detail {
// Tells a leak checker, when the build has one, to count object as reachable.
void KeepReachable(const void* object) noexcept;
}  // namespace detail

// Marks an object that is never freed on purpose (a registry that must outlive static
// destruction). In a package the only pointer to it goes when the package is unmapped; the leak
// checker is told to keep counting it as reachable.
template <class T>
T* Immortal(T* object) noexcept {
  detail::KeepReachable(object);
  return object;
}

}  // namespace vcl
