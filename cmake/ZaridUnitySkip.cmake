# Sources compiled on their own in a unity build. Empty: every source of the
# libraries, the server, the tests and the benchmarks gives its file-local
# names (log categories, helpers, fixtures) a spelling no other source of its
# target uses. A source whose name clashes in a batch (a redefinition or an
# ambiguous call in Unity/unity_<n>_cxx.cxx) gets a unique spelling, or its
# helper moves into a shared header; listing it here is the stopgap.
set(ZARID_UNITY_SKIP
)
