#pragma once

#include "platform/SpeechRecognizer.h"

// The recognitions of PocketSphinx, made in the module "delvane-speech", which is
// loaded when the first one starts: the library, its linear algebra and its
// OpenMP runtime stay out of every start that dictates nothing.

// The module's entry: a recognition with the acoustic model folder, the language
// model and the dictionary given, owned by the caller; nullptr when the decoder
// cannot be made from those files.
using SphinxTranscriberEntry = SpeechTranscriber*(const char* acoustic, const char* language, const char* dictionary);
constexpr const char* speechModule = "delvane-speech";
constexpr const char* speechEntry = "delvaneSphinxTranscriber";
