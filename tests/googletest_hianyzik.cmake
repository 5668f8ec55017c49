# The one test of a build configured without GoogleTest: it fails, saying why.
message(FATAL_ERROR "The tests were not built: GoogleTest was not found when the build was "
                    "configured. Install it (Debian: apt-get install libgtest-dev) and run "
                    "the test command again.")
