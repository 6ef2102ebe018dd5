#pragma once

#include "common/src/base/base_cubit.h"
#include "example_state.h"

namespace tavlin {

// Sample state holder, kept as the smallest working example of a BaseCubit.
class ExampleCubit : public BaseCubit<ExampleState> {
public:
    ExampleCubit() : BaseCubit(ExampleState{}) {}
};

} // namespace tavlin
