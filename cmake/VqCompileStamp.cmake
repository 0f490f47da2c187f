# Writes the build's compile time into the header OUT (cmake -DOUT=<file> -P VqCompileStamp.cmake).
# The build runs it only when a source of the program changed, so the time says when the program
# was last compiled, and a build with nothing to compile relinks nothing.
string(TIMESTAMP vq_time "%Y-%m-%d %H:%M:%S")
string(TIMESTAMP kvtdrv_time "%y/%m/%d %H:%M:%S")
file(WRITE "${OUT}" "// The time the program was last compiled, written by the build (cmake/VqCompileStamp.cmake).\n"
                    "#define VQ_COMPILE_TIME \"${vq_time}\"\n"
                    "#define KVTDRV_COMPILE_TIME \"${kvtdrv_time}\"\n")
