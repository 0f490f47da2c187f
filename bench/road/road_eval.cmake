vq_add_bench(bench_road_eval SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_eval.cpp DEPS vq_road)
target_compile_definitions(bench_road_eval PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
