// A single-precision matrix with rows rlo..rhi and columns clo..chi (in practice from 1), kept
// as an array of row pointers: m[i] is row i as a plain pointer on which m[i][clo]..m[i][chi]
// are valid, so a row (a simplex vertex) can be handed to an objective function as it is.
// As with CFloatVector the storage also covers the unused indices from 0.
//
// Threads: an object belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "closedloop/numerical_error.h"

class CFloatMatrix {
 public:
  CFloatMatrix() = default;
  // All elements 0. Refused memory (or bounds below 0 or reversed) gives an empty matrix whose
  // AllocationError() is numerical_error::kMatrixRowPointers (the row pointers) or kMatrixRows
  // (the rows).
  CFloatMatrix(std::int16_t rlo, std::int16_t rhi, std::int16_t clo, std::int16_t chi);

  bool IsAllocated() const { return rows_ != nullptr; }
  // numerical_error::kNone, or the report of a construction that failed.
  int AllocationError() const { return allocationError_; }
  // True when the matrix is allocated and holds rows firstRow..lastRow and columns
  // firstColumn..lastColumn.
  bool Covers(int firstRow, int lastRow, int firstColumn, int lastColumn) const;

  float* operator[](int row) { return rows_[static_cast<std::size_t>(row)]; }
  const float* operator[](int row) const { return rows_[static_cast<std::size_t>(row)]; }

 private:
  std::unique_ptr<float*[]> rows_;
  std::unique_ptr<float[]> cells_;
  std::int16_t rowLow_ = 1;
  std::int16_t rowHigh_ = 0;
  std::int16_t columnLow_ = 1;
  std::int16_t columnHigh_ = 0;
  int allocationError_ = numerical_error::kNone;
};
