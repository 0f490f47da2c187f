# Steering: one model step of the steering frame with the kind GenAngle on a ratio table and with the
# detailed kind Pfeffer in its sub-steps (hydraulic and extensive electric assistance).
vq_add_bench(bench_steering SOURCES ${CMAKE_CURRENT_LIST_DIR}/steering.cpp DEPS vq_chassis vq_simcore)
