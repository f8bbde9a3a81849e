# The version rule of Debian's nlohmann-json package, as it stands.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
