# Speed of the built-in car: one car step on a straight road, the body equations of the variants Car,
# CarCab, the flexible ones and the three- and four-axle ones alone, and a 14-coordinate tree
# through the multibody evaluator; the car's static equilibrium and its residual evaluations; with
# the allocations per step.
vq_add_bench(bench_car SOURCES ${CMAKE_CURRENT_LIST_DIR}/car.cpp DEPS vq_app)
target_compile_definitions(bench_car PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
