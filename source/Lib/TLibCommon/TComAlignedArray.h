// Heap array of trivially destructible values with 32-byte-aligned storage, owned
// RAII-style: the per-partition arrays of the coding-unit and motion stores.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "TLibCommon/CommonDef.h"

template <typename T>
class TComAlignedArray {
  static_assert(std::is_trivially_destructible<T>::value, "elements are released without destruction");

public:
  static const size_t ALIGNMENT = 32;

  TComAlignedArray() = default;
  TComAlignedArray(const TComAlignedArray&) = delete;
  TComAlignedArray& operator=(const TComAlignedArray&) = delete;

  // Replaces the contents by n value-initialised elements (none for n = 0).
  void allocate(size_t n) {
    release();
    if (n == 0) return;
    ALWAYS_ASSERT(n <= (SIZE_MAX - ALIGNMENT) / sizeof(T));
    const size_t bytes = (n * sizeof(T) + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    T* p = static_cast<T*>(std::aligned_alloc(ALIGNMENT, bytes));
    ALWAYS_ASSERT(p != nullptr);
    for (size_t i = 0; i < n; i++) new (p + i) T();
    m_data.reset(p);
    m_size = n;
  }
  void release() {
    m_data.reset();
    m_size = 0;
  }

  T* data() { return m_data.get(); }
  const T* data() const { return m_data.get(); }
  size_t size() const { return m_size; }

private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> m_data;
  size_t m_size = 0;
};
