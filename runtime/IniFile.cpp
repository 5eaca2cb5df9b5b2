#include "IniFile.h"

#include <algorithm>

#include "IniValues.h"
#include "Strings.h"
#include "TextFile.h"

namespace rtl {

namespace {

// Blanks and control characters, U+0000 to U+0020.
bool IsBlank(char16_t C) { return C <= u' '; }

std::u16string_view Trim(std::u16string_view S) {
    while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
    return S;
}

char16_t FoldAscii(char16_t C) {
    return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C - u'A' + u'a') : C;
}

bool SameName(std::u16string_view A, std::u16string_view B) {
    return std::ranges::equal(A, B, {}, FoldAscii, FoldAscii);
}

// The key of the name among the first Count, or null.
template <typename KeyType>
KeyType* FindKey(KeyType* Keys, std::size_t Count, std::u16string_view Name) {
    KeyType* const End = Keys + Count;
    KeyType* const K =
        std::find_if(Keys, End, [Name](const KeyType& Kept) { return SameName(Kept.Name, Name); });
    return K == End ? nullptr : K;
}

// What one reading needs beyond the keys: the path's UTF-8 form, the bytes
// read and the current line. Static, so that a host thread's stack need not
// hold them.
char Utf8Path[PathBytesMax];
char ReadBuffer[IniReadBytes];
char16_t LineBuffer[IniLineUnits];

// Splits the decoded text into lines and takes the asked-for keys from the
// first section of the name, until nothing later can change them.
class Scanner {
public:
    Scanner(std::u16string_view Section, TIniFile::Key* Keys, std::size_t KeyCount)
        : Section_(Section), Keys_(Keys), KeyCount_(KeyCount), KeysLeft_(KeyCount) {}

    bool Settled() const { return Where_ == Settled_; }

    void Put(char16_t U) {
        if (U == u'\r' || U == u'\n') {
            // CRLF ends one line, not two.
            const bool SecondOfPair = U == u'\n' && AfterCr_;
            AfterCr_ = U == u'\r';
            if (!SecondOfPair) EndLine();
            return;
        }
        AfterCr_ = false;
        // Leading blanks would be trimmed; they take no room.
        if (Length_ == 0 && !Long_ && IsBlank(U)) return;
        if (Length_ < IniLineUnits) {
            LineBuffer[Length_++] = U;
        } else {
            // Past the buffer only what shows a key line is noted: whether
            // nothing but blanks comes before the first "=".
            if (!Long_) {
                Long_ = true;
                CutBlank_ = true;
            }
            if (CutBlank_ && !IsBlank(U)) {
                CutBlank_ = false;
                CutEquals_ = U == u'=';
            }
        }
        if (!IsBlank(U)) LastNonBlank_ = U;
    }

    // The end of the text: its last line, which no line end closes.
    void EndText() {
        if (Length_ > 0 || Long_) EndLine();
    }

private:
    enum Position { Before_, Inside_, Settled_ };

    void EndLine() {
        const std::u16string_view Line = Long_ ? std::u16string_view(LineBuffer, Length_)
                                               : Trim(std::u16string_view(LineBuffer, Length_));
        const bool Long = Long_;
        const bool CutEquals = CutEquals_;
        const char16_t Last = LastNonBlank_;
        Length_ = 0;
        Long_ = false;
        CutEquals_ = false;
        if (Where_ == Settled_ || Line.empty() || Line.front() == u';') return;

        // A line too long to hold still opens a section when it is a
        // section header, though never the one asked for.
        const bool Header = Line.front() == u'[' &&
                            (Long ? Last == u']' : Line.size() >= 2 && Line.back() == u']');
        if (Header) {
            if (Where_ == Inside_) {
                Where_ = Settled_;  // only the first section of the name counts
            } else if (!Long && SameName(Trim(Line.substr(1, Line.size() - 2)), Section_)) {
                Where_ = Inside_;
            }
            return;
        }
        if (Where_ != Inside_) return;
        // A line too long to hold whose first "=" lies beyond the buffer,
        // after nothing but blanks, is a key line of the name it holds.
        const std::size_t Equals = Line.find(u'=');
        if (Equals == std::u16string_view::npos && !CutEquals) return;
        TIniFile::Key* const K = FindKey(Keys_, KeyCount_, Trim(Line.substr(0, Equals)));
        if (K == nullptr || K->Seen) return;  // the first line of a key wins
        K->Seen = true;
        if (!Long) {
            // Parsed in both forms now: the line buffer is reused.
            const std::u16string_view Value = Trim(Line.substr(Equals + 1));
            K->Integer = ParseInteger(Value);
            K->Decimal = ParseDecimal(Value);
        }
        if (--KeysLeft_ == 0) Where_ = Settled_;
    }

    std::u16string_view Section_;
    TIniFile::Key* Keys_;
    std::size_t KeyCount_;
    std::size_t KeysLeft_;
    Position Where_ = Before_;
    std::size_t Length_ = 0;
    bool Long_ = false;  // the line outgrew the buffer
    bool CutBlank_ = false;   // and all it had past the buffer was blank
    bool CutEquals_ = false;  // up to an "=" there
    bool AfterCr_ = false;
    char16_t LastNonBlank_ = 0;
};

}  // namespace

TIniFile::TIniFile(std::u16string_view FileName, std::u16string_view Section,
                   std::span<const std::u16string_view> Idents) noexcept
    : Section_(Section) {
    for (const std::u16string_view Ident : Idents) {
        if (KeyCount_ < MaxKeys && FindKey(Keys_, KeyCount_, Ident) == nullptr)
            Keys_[KeyCount_++].Name = Ident;
    }

    if (FileName.empty() || !EncodeUtf8(FileName, Utf8Path, sizeof Utf8Path)) return;
    RegularFile File(Utf8Path);
    if (!File.IsOpen()) return;

    Scanner Lines(Section_, Keys_, KeyCount_);
    const auto Put = [&Lines](char16_t U) { Lines.Put(U); };
    TextDecoder Decoder(TextEncoding::Utf8);
    std::size_t Examined = 0;
    bool Cut = false;
    while (!Lines.Settled()) {
        const std::size_t Want = std::min(IniReadBytes, IniBytesExamined - Examined);
        if (Want == 0) {
            // The limit is reached: a byte more shows whether it cut the text.
            char Probe;
            Cut = File.Read(&Probe, 1) != 0;
            break;
        }
        const ssize_t Got = File.Read(ReadBuffer, Want);
        if (Got < 0) {
            // A file that cannot be read gives no keys at all.
            for (std::size_t i = 0; i < KeyCount_; ++i) Keys_[i] = Key{Keys_[i].Name, false, {}, {}};
            return;
        }
        std::string_view Bytes(ReadBuffer, static_cast<std::size_t>(Got));
        if (Examined == 0) {
            // The first piece holds the first three bytes, or the whole file.
            std::size_t Mark;
            Decoder = TextDecoder(DetectEncoding(Bytes, Mark));
            Bytes.remove_prefix(Mark);
        }
        Examined += static_cast<std::size_t>(Got);
        Decoder.Feed(Bytes, Put);
        if (static_cast<std::size_t>(Got) < Want) break;  // end of file
    }
    // A last line that the limit cut is not read.
    if (!Lines.Settled() && !Cut) {
        Decoder.Finish(Put);
        Lines.EndText();
    }
}

const TIniFile::Key* TIniFile::Find(std::u16string_view Section,
                                    std::u16string_view Ident) const noexcept {
    if (!SameName(Section, Section_)) return nullptr;
    const Key* const K = FindKey(Keys_, KeyCount_, Ident);
    return K != nullptr && K->Seen ? K : nullptr;
}

std::int32_t TIniFile::ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                                   std::int32_t Default) const noexcept {
    const Key* K = Find(Section, Ident);
    return K != nullptr && K->Integer ? *K->Integer : Default;
}

double TIniFile::ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                           double Default) const noexcept {
    const Key* K = Find(Section, Ident);
    return K != nullptr && K->Decimal ? *K->Decimal : Default;
}

bool TIniFile::ReadBool(std::u16string_view Section, std::u16string_view Ident,
                        bool Default) const noexcept {
    const Key* K = Find(Section, Ident);
    return K != nullptr && K->Integer ? *K->Integer != 0 : Default;
}

}  // namespace rtl
