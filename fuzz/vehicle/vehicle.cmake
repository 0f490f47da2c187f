# Vehicle parameter files as the vehicle shell reads them: file identifications, switched-off
# subsystems, drive data and geometry, rigid bodies, aerodynamics tables, external suspension
# forces, body sensor mountings and the helpers' keys.
vq_add_fuzzer(fuzz_vehicle_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehicle_params.cpp DEPS vq_app)
