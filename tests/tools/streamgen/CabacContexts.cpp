/*
 * Binds each syntax element's context set to its init table, and sizes and initialises the sets
 * from those tables. The constructor allocates the contexts, init() then loads one row of every
 * table for the slice type and QP, and at() hands out a reference that the caller can change.
 * Because init() overwrites every context, it has to run before the first bin of a slice and again
 * whenever the states must start afresh.
 */
#include "CabacContexts.h"

#include <stdexcept>

#include "TLibCommon/ContextTables.h"

namespace {

struct InitTable {
  const uint8_t* rows;  // [3][count]: B, P, I
  uint32_t count;
};

// The context count is deduced from the array type, so a set's size follows its table without a
// second constant.
template <uint32_t N>
InitTable table(const uint8_t (&t)[NUM_CTX_INIT_ROWS][N]) {
  return InitTable{&t[0][0], N};
}

// In the order of the Ctx enumeration.
InitTable initTable(Ctx set) {
  static const InitTable tables[] = {
      table(INIT_SPLIT_CU_FLAG),
      table(INIT_CU_SKIP_FLAG),
      table(INIT_SKIP_INTRA_FLAG),
      table(INIT_SKIP_INTRA_MODE),
      table(INIT_MERGE_FLAG),
      table(INIT_MERGE_IDX),
      table(INIT_IV_RES_PRED_WEIGHT_IDX),
      table(INIT_ILLU_COMP_FLAG),
      table(INIT_PART_MODE),
      table(INIT_PRED_MODE_FLAG),
      table(INIT_PREV_INTRA_LUMA_PRED_FLAG),
      table(INIT_INTRA_CHROMA_PRED_MODE),
      table(INIT_CU_QP_DELTA_ABS),
      table(INIT_INTER_PRED_IDC),
      table(INIT_REF_IDX),
      table(INIT_MVD),
      table(INIT_CBF),
      table(INIT_SPLIT_TRANSFORM_FLAG),
      table(INIT_RQT_ROOT_CBF),
      table(INIT_CODED_SUB_BLOCK_FLAG),
      table(INIT_SIG_COEFF_FLAG),
      table(INIT_LAST_SIG_COEFF_X_PREFIX),
      table(INIT_LAST_SIG_COEFF_Y_PREFIX),
      table(INIT_GREATER1_FLAG),
      table(INIT_GREATER2_FLAG),
      table(INIT_MVP_FLAG),
      table(INIT_SAO_MERGE_FLAG),
      table(INIT_SAO_TYPE_IDX),
      table(INIT_TRANSFORM_SKIP_FLAG),
      table(INIT_CU_TRANSQUANT_BYPASS_FLAG),
      table(INIT_DEPTH_INTRA_MODE),
      table(INIT_DEPTH_DC_FLAG),
      table(INIT_DEPTH_DC_ABS),
      table(INIT_NOT_DEPTH_INTRA_FLAG),
      table(INIT_SDC_FLAG),
      table(INIT_DBBP_FLAG),
  };
  // The lookup is by position, so a new Ctx value needs its table at the same place. This catches
  // a wrong count, but not two entries swapped.
  static_assert(sizeof(tables) / sizeof(tables[0]) == static_cast<size_t>(Ctx::Count), "one table per set");
  return tables[static_cast<int>(set)];
}

}  // namespace

CabacContexts::CabacContexts() {
  for (int s = 0; s < static_cast<int>(Ctx::Count); s++) m_sets[s].resize(initTable(static_cast<Ctx>(s)).count);
}

void CabacContexts::init(int initType, int sliceQp) {
  if (initType < 0 || initType > 2) throw std::invalid_argument("initType outside 0..2");
  // initType 0 takes row 2, 1 takes row 1 and 2 takes row 0.
  const int row = 2 - initType;  // the tables hold B, P, I
  for (int s = 0; s < static_cast<int>(Ctx::Count); s++) {
    const InitTable t = initTable(static_cast<Ctx>(s));
    // The rows lie one after another, so with 3 contexts row 2 starts at entry 6.
    for (uint32_t i = 0; i < t.count; i++) m_sets[s][i].init(t.rows[row * t.count + i], sliceQp);
  }
}

cabac_test::TestContext& CabacContexts::at(Ctx set, int idx) {
  std::vector<cabac_test::TestContext>& v = m_sets[static_cast<int>(set)];
  // The bound is that of the chosen set, so an index too large for it throws instead of reaching a
  // neighbouring set.
  if (idx < 0 || idx >= static_cast<int>(v.size())) throw std::out_of_range("context index outside its set");
  return v[idx];
}
