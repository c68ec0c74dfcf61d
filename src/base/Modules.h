#pragma once

#include <QString>

// Heavy libraries that most runs never need (PDF text, speech recognition, the
// microphone, the sound server, the keychain, calendar files) come with a small
// module of ours each, in lib/delvane beside the program ("delvane-pdf" is
// lib/delvane/delvane-pdf.so). A module is built from the few files that call its
// library and exports one C function that makes an object of a narrow interface
// declared beside its caller. It is loaded when its feature first needs it, so a
// start maps none of them. $DELVANE_MODULES names another folder.

// The folder the modules are looked for in.
QString moduleFolder();

// The entry `symbol` of the module `name`, loaded on first use and kept for the
// rest of the run; nullptr when the module is missing or cannot be loaded (a
// library it needs is not installed). A module that was missing is looked for
// again on the next call. Any thread.
void* moduleEntry(const char* name, const char* symbol);

// The entry as the function type it has.
template <class Function> Function* moduleFunction(const char* name, const char* symbol)
{
    return reinterpret_cast<Function*>(moduleEntry(name, symbol));
}

// A library of the system that a feature loads itself when it first needs it
// (GIO, Tesseract), its symbols its own: the handle, or nullptr when it is not
// installed.
void* systemLibrary(const char* soname);

// The entry `name` of a library opened with systemLibrary, into `function` as
// the function pointer type it has; nullptr where the library lacks it.
void* librarySymbol(void* library, const char* name);
template <class Function> void resolveSymbol(void* library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(librarySymbol(library, name));
}

// The table `Api` of a system library's entries (its `complete()` says whether
// all it needs are there), filled by `resolve(library, api)` on the first call
// and kept for the rest of the run with the library; nullptr when the library is
// missing or lacks one. Any thread.
template <class Api, class Resolve> const Api* systemApi(const char* soname, Resolve resolve)
{
    static const Api* const loaded = [soname, &resolve]() -> const Api* {
        void* library = systemLibrary(soname);
        if (!library)
            return nullptr;
        static Api api;
        resolve(library, api);
        return api.complete() ? &api : nullptr;
    }();
    return loaded;
}

// "<what> nicht verfügbar: Das Modul „<name>“ fehlt oder lässt sich nicht laden."
QString moduleMissing(const QString& what, const char* name);
