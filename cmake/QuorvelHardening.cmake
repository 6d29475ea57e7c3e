# Debian's hardening flags (dpkg-buildflags with hardening=+all) for every
# program of an optimised build (the package, the plain and CI builds): the
# app and its PDF reader parse files from anyone. Position-independent
# executables, stack protector and stack-clash protection, checked buffer
# functions (_FORTIFY_SOURCE) and a read-only relocation table bound at start
# (-z relro -z now). A Debug build (the inner loop, the sanitizer build) goes
# without them: _FORTIFY_SOURCE needs optimisation, and the others would only
# make its one-file rebuilds longer.
option(QUORVEL_HARDENING "Build optimised programs with Debian's hardening flags" ON)
if(NOT QUORVEL_HARDENING)
    return()
endif()

set(quorvelOptimised "$<NOT:$<CONFIG:Debug>>")
add_compile_options("$<${quorvelOptimised}:-fPIE;-fstack-protector-strong;-fstack-clash-protection>"
                    "$<${quorvelOptimised}:-Wformat;-Werror=format-security;-D_FORTIFY_SOURCE=2>")
# Static libraries take no link options: these reach the programs only.
add_link_options("$<${quorvelOptimised}:-pie;-Wl,-z,relro;-Wl,-z,now>")
