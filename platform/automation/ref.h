#pragma once

#include <cstddef>
#include <utility>

namespace qv {

// Owning pointer to a reference-counted object. Ref<T> is the only owner
// type: objects start with a count of 1 and make<T>() adopts that count.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const Ref& other) : ptr_(other.ptr_) { retain(); }
    Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.get()) { retain(); }
    template <class U>
    Ref(Ref<U>&& other) noexcept : ptr_(other.leak()) {}
    ~Ref() { drop(); }

    Ref& operator=(const Ref& other) {
        Ref(other).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Takes over one count that the caller already owns.
    static Ref adopt(T* p) {
        Ref r;
        r.ptr_ = p;
        return r;
    }
    // Shares an object reached through a plain pointer (adds one count).
    static Ref share(T* p) {
        Ref r;
        r.ptr_ = p;
        r.retain();
        return r;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() { Ref().swap(*this); }
    T* leak() { return std::exchange(ptr_, nullptr); }
    void swap(Ref& other) noexcept { std::swap(ptr_, other.ptr_); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.ptr_ == b.ptr_; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.ptr_ == nullptr; }

private:
    void retain() {
        if (ptr_) ptr_->addRef();
    }
    void drop() {
        if (ptr_) std::exchange(ptr_, nullptr)->release();
    }
    T* ptr_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// Casts between automation classes; an empty result for another class.
template <class T, class U>
Ref<T> refCast(const Ref<U>& r) {
    return Ref<T>::share(dynamic_cast<T*>(r.get()));
}

}  // namespace qv
