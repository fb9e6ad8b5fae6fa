#pragma once
#include <utility>

#include "plugin_framework/kestrix_control_interface.h"

namespace tessaly {

// Holds one reference to an interface of the contract and releases it when
// it goes. Not itself safe for concurrent change: owners that share one
// guard it.
template <typename T>
class TInterfacePtr {
 public:
  TInterfacePtr() = default;
  TInterfacePtr(std::nullptr_t) {}
  ~TInterfacePtr() { reset(); }
  TInterfacePtr(const TInterfacePtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  TInterfacePtr(TInterfacePtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TInterfacePtr& operator=(TInterfacePtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a reference the caller already holds.
  static TInterfacePtr Adopt(T* p) {
    TInterfacePtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static TInterfacePtr Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out-parameters: releases what is held and answers the slot.
  T** Receive() {
    reset();
    return &p_;
  }

  // Another interface of the same object, empty when it is not offered.
  template <typename U>
  TInterfacePtr<U> Query(const TGUID& iid) const {
    TInterfacePtr<U> result;
    if (p_ == nullptr) return result;
    void* object = nullptr;
    if (Succeeded(p_->QueryInterface(iid, &object)) && object != nullptr)
      result = TInterfacePtr<U>::Adopt(static_cast<U*>(object));
    return result;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace tessaly
