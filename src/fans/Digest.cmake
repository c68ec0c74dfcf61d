# Writes the header that holds the SHA-256 of the built DelvaneFans (TOOL) for the
# privileged helper (OUT); rewritten only when the digest changes.
file(SHA256 "${TOOL}" digest)
set(text "#pragma once\n\n// The SHA-256 of the DelvaneFans of this build.\nconstexpr const char* expectedToolDigest = \"${digest}\";\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUT}" "${text}")
endif()
