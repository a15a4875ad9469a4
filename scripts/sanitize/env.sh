# Sourced by scripts/test --sanitize; source it yourself to run one executable of a sanitizer
# build by hand:  . scripts/sanitize/env.sh && build-tsan/tests/tests_core --gtest_filter='LogRouter*'
_zantic_sanitize_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$_zantic_sanitize_dir/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS="suppressions=$_zantic_sanitize_dir/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$_zantic_sanitize_dir/tsan.supp:print_suppressions=1:second_deadlock_stack=1:halt_on_error=0"
unset _zantic_sanitize_dir
