/*
 * Whether a two-deep nest whose outer loop carries a dependence can run as
 * a pipeline: the inner iteration space cut into blocks, the processors a
 * fixed number of blocks apart on successive outer iterations.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_PIPELINE_H
#define BORVELKX_PARALLELIZE_PAR_PIPELINE_H

#include <cstdint>

struct Loop;

/* The distance of a nest whose lag cannot be told. */
constexpr int32_t PAR_PIPELINE_NO_DISTANCE = 2147483647;

/* 1, with the distance and block size filled and the loop's overhead grown
 * by the pipeline's cost, when the loop can run as a pipeline; else 0 and
 * nothing changes. */
int32_t Par_TestPipeline(Loop* loop, int32_t* distance, int32_t* block_size);
/* The largest lag in blocks that a SERIAL array's dependences of the loop
 * need, or PAR_PIPELINE_NO_DISTANCE. */
int32_t Par_PipelineDistance(const Loop* loop);
/* The block size of the loop's inner loop, 0 when the inner loop is too
 * short to fill the pipeline. */
int32_t Par_PipelineBlockSize(const Loop* loop);
/* The overhead the pipeline's barriers and lag add. */
double Par_PipelineCost(const Loop* loop, int32_t block_size, int32_t distance);

#endif
