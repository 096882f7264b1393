#pragma once
// The empty set-up shared by objects that carry no data of their own: answers the object itself.

namespace korv {

template <class T>
T* NoOpConstructor(T* object) {
  return object;
}

}  // namespace korv
