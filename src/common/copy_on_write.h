#pragma once

#include <memory>

namespace zel {

/// A value that its copies share until one of them changes it, so that opening a socket copies no list.
template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() = default;
    explicit CopyOnWrite(T value) : value_(std::make_shared<T>(std::move(value))) {}

    const T& operator*() const { return value_ ? *value_ : initial(); }
    const T* operator->() const { return &**this; }

    /// The value, now private to this copy.
    T& edit() {
        if (value_.use_count() != 1) value_ = std::make_shared<T>(**this);
        return *value_;
    }

private:
    static const T& initial() {
        static const T* const value = new T();  // Never destroyed: threads may outlive the process's destructors.
        return *value;
    }

    std::shared_ptr<T> value_;
};

}  // namespace zel
