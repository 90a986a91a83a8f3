// A row table of the video parameter set whose rows are allocated on first write.
//
// The VPS syntax can address up to thousands of rows (layer sets, output layer sets),
// but a real VPS uses a handful. Rows that were never written read as the table's
// default row, so the table behaves like a fixed array of maxRows x Cols entries while
// holding only the rows the VPS actually filled.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "TLibCommon/CommonDef.h"

template <typename T, int Cols>
class TComVpsTable {
public:
  using Row = std::array<T, Cols>;

  TComVpsTable(int maxRows, const T& defaultValue) : m_maxRows(maxRows) { m_defaultRow.fill(defaultValue); }
  TComVpsTable(int maxRows, const Row& defaultRow) : m_maxRows(maxRows), m_defaultRow(defaultRow) {}

  int getMaxRows() const { return m_maxRows; }
  int getNumAllocatedRows() const { return static_cast<int>(m_rows.size()); }

  T get(int row, int col) const {
    ALWAYS_ASSERT(row >= 0 && row < m_maxRows && col >= 0 && col < Cols);
    return row < getNumAllocatedRows() ? m_rows[row][col] : m_defaultRow[col];
  }
  // The whole row (the default row when it was never written); row must be below maxRows.
  const Row& operator[](int row) const {
    ALWAYS_ASSERT(row >= 0 && row < m_maxRows);
    return row < getNumAllocatedRows() ? m_rows[row] : m_defaultRow;
  }
  void set(int row, int col, const T& value) { at(row, col) = value; }
  // Writable entry; allocates the rows up to row (filled with the default row).
  T& at(int row, int col) {
    ALWAYS_ASSERT(row >= 0 && row < m_maxRows && col >= 0 && col < Cols);
    if (row >= getNumAllocatedRows()) m_rows.resize(static_cast<size_t>(row) + 1, m_defaultRow);
    return m_rows[row][col];
  }

private:
  int m_maxRows;
  Row m_defaultRow;
  std::vector<Row> m_rows;
};
