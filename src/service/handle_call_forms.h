// The shared forms of the hlxSV_ handle calls: create an object under a handle (with product and
// component, narrow or wide), delete it, and set its product or component, for every handle table whose
// objects take a product and a component (trace data, API and SPI handles, message texts, service
// records); and the copy-outs of the text and data getters.
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 4014 a null out
// pointer. Wide texts are converted with the ANSI code page; a text that does not convert counts as
// null.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "hlx/hlxsv.h"
#include "os/code_pages.h"
#include "platform/handle_table.h"
#include "service/service_codes.h"

namespace hlx::service::calls {


using hlx::service::rc::kBufferTooSmall;
using hlx::service::rc::kInvalidHandle;
using hlx::service::rc::kNullPointer;
using hlx::service::rc::kOutOfMemory;
// Of the error-handle readers: no messages, no such item in the message.
using hlx::service::rc::kNoMessages;
using hlx::service::rc::kNoSuchItem;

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

// The narrow copy-out of the text getters: the whole buffer zeroed; the text whole when it is shorter
// than the buffer, else its first size - 1 bytes and 111; the needed length is the text's length + 1.
inline uint32_t copyOut(std::string_view text, char* buffer, uint32_t size, uint32_t* needed) {
    std::memset(buffer, 0, size);
    uint32_t code = 0;
    if (text.size() < size) {
        std::memcpy(buffer, text.data(), text.size());
    } else {
        if (size != 0) std::memcpy(buffer, text.data(), size - 1);
        code = kBufferTooSmall;
    }
    if (needed != nullptr) *needed = static_cast<uint32_t>(text.size() + 1);
    return code;
}

// The byte copy-out of the data getters: the whole buffer zeroed; the data whole, or its first `size`
// bytes and 111; the needed length is the data's length. Null data copies nothing.
inline uint32_t copyBytesOut(const void* data, uint32_t length, void* buffer, uint32_t size, uint32_t* needed) {
    std::memset(buffer, 0, size);
    const uint32_t copied = data != nullptr ? (length < size ? length : size) : 0;
    if (copied != 0) std::memcpy(buffer, data, copied);
    if (needed != nullptr) *needed = length;
    return length > size ? kBufferTooSmall : 0;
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
