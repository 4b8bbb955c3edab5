#include "closedloop/float_matrix.h"

#include <new>
#include <utility>

CFloatMatrix::CFloatMatrix(std::int16_t rlo, std::int16_t rhi, std::int16_t clo, std::int16_t chi) {
  const bool boundsUsable = rlo >= 0 && rhi >= rlo && clo >= 0 && chi >= clo;
  const std::size_t rowCount = static_cast<std::size_t>(rhi) + 1;
  const std::size_t rowLength = static_cast<std::size_t>(chi) + 1;
  std::unique_ptr<float*[]> rows;
  if (boundsUsable) {
    rows.reset(new (std::nothrow) float*[rowCount]());
  }
  if (rows == nullptr) {
    allocationError_ = numerical_error::kMatrixRowPointers;
    return;
  }
  cells_.reset(new (std::nothrow) float[rowCount * rowLength]());
  if (cells_ == nullptr) {
    allocationError_ = numerical_error::kMatrixRows;
    return;
  }
  for (std::size_t row = 0; row < rowCount; ++row) {
    rows[row] = cells_.get() + row * rowLength;
  }
  rows_ = std::move(rows);
  rowLow_ = rlo;
  rowHigh_ = rhi;
  columnLow_ = clo;
  columnHigh_ = chi;
}

bool CFloatMatrix::Covers(int firstRow, int lastRow, int firstColumn, int lastColumn) const {
  return IsAllocated() && firstRow >= rowLow_ && lastRow <= rowHigh_ && firstColumn >= columnLow_ &&
         lastColumn <= columnHigh_;
}
