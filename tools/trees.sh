# The build trees of tools/bootstrap and tools/check, in one place. Sourced, not run.
#
#   tree        compiler  build                                              what runs there
#   asan        gcc       Debug, AddressSanitizer + UndefinedBehaviorSanitizer  every test
#   clang-asan  clang     Debug, AddressSanitizer + UndefinedBehaviorSanitizer  every test
#   release     clang     Release, shared library                               every test; benchmarks built; installed
#   static      gcc       Release, static archive                               every test built; the tests of base,
#                                                                               objects, filters, document and the
#                                                                               layering run, and the fuzz replays;
#                                                                               benchmarks built; installed
#   tsan        gcc       Debug, ThreadSanitizer                                the tests labelled tsan
#   fuzz        clang     RelWithDebInfo, sanitizers and coverage               each libFuzzer target over its seeds
# Warnings are errors in all of them.

jobs=$(nproc)
# The labels of the tests the static tree runs.
static_test_labels='^(base|objects|filters|document|layering|fuzz)(_tsan)?$'

# Sets `compiler` and `options` for a tree. Every tree builds the Qt6 frontend: a machine without Qt6 fails to
# configure rather than leave it out unnoticed.
tree_settings()
{
    options=(-G Ninja -DCORVANE_WARNINGS_AS_ERRORS=ON -DCORVANE_QT6=ON)
    case "$1" in
    asan)
        compiler=gcc
        options+=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address,undefined -DCORVANE_BUILD_BENCH=OFF) ;;
    clang-asan)
        compiler=clang
        options+=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address,undefined -DCORVANE_BUILD_BENCH=OFF) ;;
    release)
        compiler=clang
        options+=(-DCMAKE_BUILD_TYPE=Release) ;;
    static)
        # Every test compiles, so that gcc's optimised warnings reach all of them; only the foundation's run,
        # which a static link must keep whole; the other subsystems run in the three full trees.
        compiler=gcc
        options+=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCORVANE_TEST_FOLDERS=) ;;
    tsan)
        compiler=gcc
        options+=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=thread -DCORVANE_BUILD_BENCH=OFF) ;;
    fuzz)
        compiler=clang
        options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF
                  -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_SANITIZE=address,undefined) ;;
    *)
        echo "unknown tree $1" >&2
        return 1 ;;
    esac
}

# Configures build/NAME; a tree that exists is configured again, so that changed options apply, and keeps its
# compiler (naming it again in another spelling would make CMake start the tree afresh).
configure_tree()
{
    local compiler options
    tree_settings "$1"
    if [ -f "build/$1/CMakeCache.txt" ]; then
        cmake -S . -B "build/$1" "${options[@]}" >/dev/null
    elif [ "$compiler" = clang ]; then
        CC=clang CXX=clang++ cmake -S . -B "build/$1" "${options[@]}" >/dev/null
    else
        CC=gcc CXX=g++ cmake -S . -B "build/$1" "${options[@]}" >/dev/null
    fi
}

# Builds build/NAME, or only the given targets of it.
build_tree()
{
    local tree=$1
    shift
    local targets=()
    for t in "$@"; do
        targets+=(--target "$t")
    done
    cmake --build "build/$tree" -j "$jobs" "${targets[@]}"
}

# Prints how long the step took since the last call.
step_started=$SECONDS
step_done()
{
    printf '== %-40s %4d s (%d s in all)\n' "$1" $((SECONDS - step_started)) "$SECONDS"
    step_started=$SECONDS
}
