#pragma once
// What a fake hands a test: a copy of what it has recorded, taken under its lock. Read from the
// copy while it is a temporary (`engine->Calls().back()`), an element comes as a copy too, so a
// reference bound to it outlives the statement; read from a named copy, it is a reference.
#include <cstddef>
#include <utility>
#include <vector>

namespace plat::audio::fake {

template <class T>
class Snapshot : public std::vector<T> {
  using Base = std::vector<T>;

 public:
  Snapshot() = default;
  Snapshot(Base items) : Base(std::move(items)) {}

  const T& front() const& { return Base::front(); }
  T front() const&& { return Base::front(); }
  const T& back() const& { return Base::back(); }
  T back() const&& { return Base::back(); }
  const T& operator[](std::size_t i) const& { return Base::operator[](i); }
  T operator[](std::size_t i) const&& { return Base::operator[](i); }
  const T& at(std::size_t i) const& { return Base::at(i); }
  T at(std::size_t i) const&& { return Base::at(i); }
};

}  // namespace plat::audio::fake
