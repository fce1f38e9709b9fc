// The shared forms of the hlxSV_ handle calls: create an object under a handle (with product and
// component, narrow or wide), delete it, and set its product or component, for every handle table whose
// objects take a product and a component (trace data, API and SPI handles, message texts).
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 4014 a null out
// pointer. Wide texts are converted with the ANSI code page; a text that does not convert counts as
// null.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "os/code_pages.h"
#include "platform/handle_table.h"

namespace hlx::service::calls {


inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kOutOfMemory = 8;
inline constexpr uint32_t kBufferTooSmall = 111;
inline constexpr uint32_t kNullPointer = 4014;
// Of the error-handle readers: no messages, no such item in the message.
inline constexpr uint32_t kNoMessages = 6003;
inline constexpr uint32_t kNoSuchItem = 6004;

// The ANSI text of a wide one; nothing for null or a text that does not convert (a character that
// the code page lacks).
inline std::optional<std::string> toAnsi(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    if (text[0] == u'\0') return std::string();
    hlx::os::BOOL usedDefault = 0;
    int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, -1, nullptr, 0, nullptr, &usedDefault);
    if (needed <= 0 || usedDefault != 0) return std::nullopt;
    std::string out(static_cast<size_t>(needed), '\0');
    if (hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, -1, out.data(), needed, nullptr, nullptr) <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(needed) - 1);
    return out;
}

inline const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

template <typename T>
uint32_t createHandle(HandleTable<T>& table, const char* product, const char* component, uint32_t* handle) {
    if (handle == nullptr) return kNullPointer;
    std::unique_ptr<T> object(new (std::nothrow) T());
    if (!object) return kOutOfMemory;
    object->setProduct(product);
    object->setComponent(component);
    try {
        *handle = table.add(object.get());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    object.release();
    return 0;
}

template <typename T>
uint32_t createHandleW(HandleTable<T>& table, const char16_t* product, const char16_t* component,
                       uint32_t* handle) {
    if (handle == nullptr) return kNullPointer;
    std::optional<std::string> narrowProduct = toAnsi(product);
    std::optional<std::string> narrowComponent = toAnsi(component);
    return createHandle(table, orNull(narrowProduct), orNull(narrowComponent), handle);
}

template <typename T>
uint32_t deleteHandle(HandleTable<T>& table, uint32_t handle) {
    T* object = table.take(handle);
    if (object == nullptr) return kInvalidHandle;
    delete object;
    return 0;
}

template <typename T>
uint32_t setProduct(HandleTable<T>& table, uint32_t handle, const char* product) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    object->setProduct(product);
    return 0;
}

template <typename T>
uint32_t setComponent(HandleTable<T>& table, uint32_t handle, const char* component) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    object->setComponent(component);
    return 0;
}

}  // namespace hlx::service::calls
