# Warnings for the project's own code; third-party headers come in as system includes. They become errors only
# where asked (CI asks in every tree it builds), so a user's compiler of another version never fails the build
# over a new warning.
set(CORVANE_WARNINGS -Wall -Wextra)
if(CORVANE_WARNINGS_AS_ERRORS)
    list(APPEND CORVANE_WARNINGS -Werror)
endif()
# gcc 12's optimiser reports -Wrestrict and -Wmaybe-uninitialized from deep inside libstdc++ (std::string
# concatenation, moves of std::variant and std::shared_ptr while sorting, vectors built from initialiser lists)
# where nothing is wrong; unoptimised builds and clang check the same code without them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND CORVANE_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()
