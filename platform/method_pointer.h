#pragma once
#include <memory>

namespace tessaly {

// A method of an object as one small value (object and function), the shape
// of the callbacks that atoms, parsers and checks hold. Copying it is cheap;
// the object must outlive every copy.
template <typename Signature>
class TMethodPointer;

template <typename R, typename... Args>
class TMethodPointer<R(Args...)> {
 public:
  TMethodPointer() = default;

  template <auto Method, typename C>
  static TMethodPointer Bind(C* object) {
    TMethodPointer m;
    m.object_ = object;
    m.function_ = [](void* o, Args... args) -> R {
      return (static_cast<C*>(o)->*Method)(std::forward<Args>(args)...);
    };
    return m;
  }

  // Binds a callable object (a lambda held by the caller, for instance).
  template <typename F>
  static TMethodPointer Of(F& callable) {
    TMethodPointer m;
    m.object_ = std::addressof(callable);
    m.function_ = [](void* o, Args... args) -> R {
      return (*static_cast<F*>(o))(std::forward<Args>(args)...);
    };
    return m;
  }

  explicit operator bool() const { return function_ != nullptr; }
  // The same object and function.
  friend bool operator==(const TMethodPointer& a, const TMethodPointer& b) {
    return a.object_ == b.object_ && a.function_ == b.function_;
  }
  R operator()(Args... args) const { return function_(object_, std::forward<Args>(args)...); }

 private:
  void* object_ = nullptr;
  R (*function_)(void*, Args...) = nullptr;
};

}  // namespace tessaly
