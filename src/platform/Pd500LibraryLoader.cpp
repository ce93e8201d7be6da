/*
 * Turns a shared library chosen at run time into an object whose virtual methods call that
 * library's C functions. loadPd500Library opens the file, gives the handle to a LoadedPd500Library
 * and has resolve look up the functions by name; an object with a name unresolved is destroyed,
 * not returned. From then on a call goes straight through the stored pointer and the library's
 * result comes back unchanged. The object owns the handle, so the pointers are good for as long as
 * it lives.
 */
#include "platform/Pd500LibraryLoader.h"

#include <dlfcn.h>

namespace {

// The library's C functions.
using OpenCommFn = int (*)(const char*, int);
using VoidFn = int (*)();
using IntFn = int (*)(int);
using TextFn = int (*)(const char*);
using TextCpFn = int (*)(const char*, int);
using BodyTextFn = int (*)(const char*, const char*, const char*, const char*, int);
using TwoTextFn = int (*)(const char*, const char*);

// The pointers start null and the forwarding methods do not check them, so resolve must have
// returned true before one of them is called.
class LoadedPd500Library final : public Pd500Library {
public:
    explicit LoadedPd500Library(void* handle) : handle_(handle) {}
    // Gives back this object's reference to the library; the code behind the pointers may be
    // unmapped after this.
    ~LoadedPd500Library() override { ::dlclose(handle_); }
    // A copy would close the same handle a second time and could leave the surviving object with
    // pointers into unmapped code.
    LoadedPd500Library(const LoadedPd500Library&) = delete;
    LoadedPd500Library& operator=(const LoadedPd500Library&) = delete;

    // Resolves every function; false with the first missing name in `missing`.
    bool resolve(std::string& missing) {
        // The && chain stops at the first name not found. Without DSP_SetCodepage, for example,
        // the three pointers before it are set, `missing` is "DSP_SetCodepage" and setHeaderType_
        // and those after it stay null. A new function needs its field, its forwarding method and
        // its line here, or its pointer stays null.
        return bind(openComm_, "OpenComm", missing) && bind(closeComm_, "CloseComm", missing) &&
               bind(setBaudrate_, "DSP_SetBaudrate", missing) &&
               bind(setCharset_, "DSP_SetCharset", missing) &&
               bind(setCodepage_, "DSP_SetCodepage", missing) &&
               bind(setHeaderType_, "DSP_SetHeaderType", missing) &&
               bind(setBodyLines_, "DSP_SetBodyLines", missing) &&
               bind(setBodyDefaultText_, "DSP_SetBodyDefaultText", missing) &&
               bind(setWelMessage1_, "DSP_SetWelMessage_1", missing) &&
               bind(setWelMessage2_, "DSP_SetWelMessage_2", missing) &&
               bind(setWelMessage2Scroll_, "DSP_SetWelMessage_2_Scroll", missing) &&
               bind(textHeader_, "DSP_SetTextColor_Header", missing) &&
               bind(textCentral_, "DSP_SetTextColor_Central", missing) &&
               bind(textFooter_, "DSP_SetTextColor_Footer", missing) &&
               bind(backHeader_, "DSP_SetBackGroundColor_Header", missing) &&
               bind(backCentral_, "DSP_SetBackGroundColor_Central", missing) &&
               bind(backFooter_, "DSP_SetBackGroundColor_Footer", missing) &&
               bind(setPlayed_, "DSP_SetPlayed", missing) &&
               bind(setStandbyTime_, "DSP_SetStandbyTime", missing) &&
               bind(setPlayInterval_, "DSP_SetPlayInterval", missing) &&
               bind(showPicture_, "DSP_ShowPicture", missing) &&
               bind(uploadPicture_, "DSP_UploadPicture", missing);
    }

    // These methods add no lock, check or translation: texts go on as the caller's own pointers,
    // and a result code is left for the caller to judge.
    int OpenComm(const char* port, int baud) override { return openComm_(port, baud); }
    int CloseComm() override { return closeComm_(); }
    int DSP_SetBaudrate(int baud) override { return setBaudrate_(baud); }
    int DSP_SetCharset(const char* name) override { return setCharset_(name); }
    int DSP_SetCodepage(int codePage) override { return setCodepage_(codePage); }
    int DSP_SetHeaderType(int style) override { return setHeaderType_(style); }
    int DSP_SetBodyLines(int lines) override { return setBodyLines_(lines); }
    int DSP_SetBodyDefaultText(const char* l1, const char* l2, const char* l3, const char* l4,
                               int codePage) override {
        return setBodyDefaultText_(l1, l2, l3, l4, codePage);
    }
    int DSP_SetWelMessage_1(const char* text, int codePage) override {
        return setWelMessage1_(text, codePage);
    }
    int DSP_SetWelMessage_2(const char* text, int codePage) override {
        return setWelMessage2_(text, codePage);
    }
    int DSP_SetWelMessage_2_Scroll(int scroll) override { return setWelMessage2Scroll_(scroll); }
    int DSP_SetTextColor_Header(int colour) override { return textHeader_(colour); }
    int DSP_SetTextColor_Central(int colour) override { return textCentral_(colour); }
    int DSP_SetTextColor_Footer(int colour) override { return textFooter_(colour); }
    int DSP_SetBackGroundColor_Header(int colour) override { return backHeader_(colour); }
    int DSP_SetBackGroundColor_Central(int colour) override { return backCentral_(colour); }
    int DSP_SetBackGroundColor_Footer(int colour) override { return backFooter_(colour); }
    int DSP_SetPlayed(int mask) override { return setPlayed_(mask); }
    int DSP_SetStandbyTime(int seconds) override { return setStandbyTime_(seconds); }
    int DSP_SetPlayInterval(int seconds) override { return setPlayInterval_(seconds); }
    int DSP_ShowPicture(int number) override { return showPicture_(number); }
    int DSP_UploadPicture(const char* name, const char* path) override {
        return uploadPicture_(name, path);
    }

private:
    // Fn is deduced from the field, so the field's declared type alone decides how the function
    // will be called. dlsym knows only names: a field with the wrong signature still compiles and
    // resolves, and goes wrong only when called.
    template <typename Fn> bool bind(Fn& target, const char* name, std::string& missing) {
        void* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) {
            missing = name;
            return false;
        }
        // dlsym returns an object pointer; POSIX systems allow turning it into a function pointer,
        // which the C++ standard leaves to the platform.
        target = reinterpret_cast<Fn>(symbol);
        return true;
    }

    void* handle_;
    OpenCommFn openComm_ = nullptr;
    VoidFn closeComm_ = nullptr;
    IntFn setBaudrate_ = nullptr;
    TextFn setCharset_ = nullptr;
    IntFn setCodepage_ = nullptr;
    IntFn setHeaderType_ = nullptr;
    IntFn setBodyLines_ = nullptr;
    BodyTextFn setBodyDefaultText_ = nullptr;
    TextCpFn setWelMessage1_ = nullptr;
    TextCpFn setWelMessage2_ = nullptr;
    IntFn setWelMessage2Scroll_ = nullptr;
    IntFn textHeader_ = nullptr;
    IntFn textCentral_ = nullptr;
    IntFn textFooter_ = nullptr;
    IntFn backHeader_ = nullptr;
    IntFn backCentral_ = nullptr;
    IntFn backFooter_ = nullptr;
    IntFn setPlayed_ = nullptr;
    IntFn setStandbyTime_ = nullptr;
    IntFn setPlayInterval_ = nullptr;
    IntFn showPicture_ = nullptr;
    // Has its own pointer type because, unlike the other functions with texts and a second
    // argument, it takes two texts and no number.
    TwoTextFn uploadPicture_ = nullptr;
};

} // namespace

std::unique_ptr<Pd500Library> loadPd500Library(const std::string& fileName, std::string& error) {
    // Caught before dlopen, since glibc takes an empty name for the running program itself and
    // would return a valid handle.
    if (fileName.empty()) {
        error = "no library named";
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function in the library fail here, with a reason, and not at
    // its first use in the middle of a display call. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded later.
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept; a second
        // call would give null.
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : fileName + ": cannot be loaded";
        return nullptr;
    }
    // The object owns the handle from here on, so the return below for a missing function also
    // closes the library.
    auto library = std::make_unique<LoadedPd500Library>(handle);
    std::string missing;
    if (!library->resolve(missing)) {
        error = fileName + ": function " + missing + " is missing";
        return nullptr;
    }
    return library;
}
