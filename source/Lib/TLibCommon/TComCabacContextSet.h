// The contexts of one syntax element: a run of records in a parser's context pool.
//
// A set with two rows keeps the luma contexts in row 0 and the chroma contexts in row 1;
// context (row, i) is the pool entry first + row * rowLength + i.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TLibCommon/CommonDef.h"
#include "TLibCommon/ContextTables.h"
#include "TLibCommon/TComCabacContext.h"

class TComCabacContextSet {
public:
  // Takes the next numContexts records of the pool, starting at pool + numContextModels,
  // and adds numContexts to numContextModels. The owner checks the total against its pool.
  TComCabacContextSet(uint32_t rowLength, uint32_t numContexts, TComCabacContext* pool, uint32_t& numContextModels)
      : m_first(pool + numContextModels), m_rowLength(rowLength), m_numContexts(numContexts) {
    numContextModels += numContexts;
  }
  // A set is a view into its owner's pool: copies would alias it.
  TComCabacContextSet(const TComCabacContextSet&) = delete;
  TComCabacContextSet& operator=(const TComCabacContextSet&) = delete;

  TComCabacContext& get(uint32_t idx) { return m_first[idx]; }
  TComCabacContext& get(uint32_t row, uint32_t idx) { return m_first[row * m_rowLength + idx]; }
  const TComCabacContext& get(uint32_t idx) const { return m_first[idx]; }
  const TComCabacContext& get(uint32_t row, uint32_t idx) const { return m_first[row * m_rowLength + idx]; }

  uint32_t getRowLength() const { return m_rowLength; }
  uint32_t getNumContexts() const { return m_numContexts; }

  // Every context i gets the state of init value table[row][i] at QP qp (H.265 9.3.2.2).
  template <size_t N>
  void initStates(uint32_t row, int qp, const uint8_t (&table)[NUM_CTX_INIT_ROWS][N]) {
    ALWAYS_ASSERT(N == m_numContexts);
    ALWAYS_ASSERT(row < NUM_CTX_INIT_ROWS);
    xInitStates(qp, table[row]);
  }

private:
  void xInitStates(int qp, const uint8_t* initValues);

  TComCabacContext* m_first;
  uint32_t m_rowLength;
  uint32_t m_numContexts;
};
