# Speed of the car's model checks: the six kinematics-and-compliance sweeps of the default car, the
# tire characteristic check of a Magic Formula tire, and one step of the suspension-parameter rig.
vq_add_bench(bench_modelcheck SOURCES ${CMAKE_CURRENT_LIST_DIR}/modelcheck.cpp DEPS vq_app)
target_include_directories(bench_modelcheck PRIVATE ${PROJECT_SOURCE_DIR}/car)
target_compile_definitions(bench_modelcheck PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
