#ifndef CORVANE_FORMS_FORMFIELDTEXT_H
#define CORVANE_FORMS_FORMFIELDTEXT_H

// Text fields (FT Tx) and their widgets. The value is held as UTF-16BE behind FE FF; setting it makes sure the
// form's fonts can show every character and regenerates the widgets' appearances. The font size lives in the
// field's DA as the operand of Tf.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

enum FillValueType
{
    fillValue,
    fillDefaultValue
};

class FormFieldText : public FormField
{
public:
    FormFieldText(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldText() override;

    void print(int indent) override;
    void reset(const std::vector<std::string> &excludedFields) override;

    // Each null when absent.
    const GooString *getContent() const { return content.get(); }
    const GooString *getAppearanceContent() const { return internalContent.get(); }
    const GooString *getDefaultContent() const { return defaultContent.get(); }

    // Takes the bytes as UTF-16BE as they stand (FE FF put in front when missing), adds the fonts their
    // characters need, writes V (the empty string for none) and regenerates the widgets' appearances.
    void setContent(std::unique_ptr<GooString> newContent);
    // What the appearances show instead of the value; the dictionary is not changed.
    void setAppearanceContent(std::unique_ptr<GooString> newContent);

    bool isMultiline() const { return multiline; }
    bool isPassword() const { return password; }
    bool isFileSelect() const { return fileSelect; }
    bool noSpellCheck() const { return doNotSpellCheck; }
    bool noScroll() const { return doNotScroll; }
    bool isComb() const { return comb; }
    bool isRichText() const { return richText; }
    int getMaxLen() const { return maxLen; }

    // The Tf size of the field's own DA, whatever the process locale; -1 without one.
    double getTextFontSize();
    // Rewrites the Tf size of the field's own DA; sizes of 0 or less change nothing.
    void setTextFontSize(int fontSize);

    // Splits a default-appearance string into `daToks` at white space as the content lexer knows it; the
    // index of the last token equal to `searchTok`, if any. No list or an empty string: none, list untouched.
    static std::optional<size_t> tokenizeDA(const std::string &daString, std::vector<std::string> *daToks,
                                            const char *searchTok);
    // The field's own DA (an inherited one does not count) into `daToks`; the index of the Tf size operand.
    std::optional<size_t> parseDA(std::vector<std::string> *daToks) const;
    // Reads V or DV (inherited) into the content or the default content.
    void fillContent(FillValueType fillType);

private:
    // Has the form add the fonts the content needs beside the DA font and names the last of them in the
    // in-memory default appearance.
    void ensureContentFonts();

    std::unique_ptr<GooString> content;
    std::unique_ptr<GooString> internalContent;
    std::unique_ptr<GooString> defaultContent;
    bool multiline = false;
    bool password = false;
    bool fileSelect = false;
    bool doNotSpellCheck = false;
    bool doNotScroll = false;
    bool comb = false;
    bool richText = false;
    int maxLen = 0;
};

class FormWidgetText : public FormWidget
{
public:
    FormWidgetText(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetText() override;

    void updateWidgetAppearance() override;

    FormFieldText *parent() const;
    const GooString *getContent() const;
    void setContent(std::unique_ptr<GooString> newContent);
    void setAppearanceContent(std::unique_ptr<GooString> newContent);
    bool isMultiline() const;
    bool isPassword() const;
    bool isFileSelect() const;
    bool noSpellCheck() const;
    bool noScroll() const;
    bool isComb() const;
    bool isRichText() const;
    int getMaxLen() const;
    double getTextFontSize();
    void setTextFontSize(int fontSize);
};

#endif
