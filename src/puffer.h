// The buffer that holds the input's bytes: a vector whose growth leaves the
// new elements unset, so that a file is read straight into it without a pass
// that first fills it with zeros (for an input of gigabytes, a pass over
// memory that is about to be overwritten anyway).
#pragma once

#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace kapcsolo {

// std::allocator, except that an element made without a value is left unset.
template <class T>
struct nyers_kiosztas : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Arg>
  void construct(U* p, Arg&&... arg) {
    ::new (static_cast<void*>(p)) U(std::forward<Arg>(arg)...);
  }
};

using puffer = std::vector<char, nyers_kiosztas<char>>;

inline puffer puffer_masolat(std::string_view szoveg) {
  return puffer(szoveg.begin(), szoveg.end());
}

}  // namespace kapcsolo
