#ifndef CORVANE_ANNOTATIONS_ANNOT3D_H
#define CORVANE_ANNOTATIONS_ANNOT3D_H

// 3D artwork. Of its entries only the activation dictionary (/3DA) is read: when the artwork is started and
// stopped, and in which state.

#include <memory>

#include "annotations/Annot.h"

class Annot3D : public Annot
{
public:
    class Activation
    {
    public:
        enum ActivationATrigger
        {
            aTriggerUnknown = 0,
            aTriggerPageOpened = 1,  // /A /PO
            aTriggerPageVisible = 2, // /A /PV
            aTriggerUserAction = 3   // /A /XA
        };
        enum ActivationAState
        {
            aStateUnknown = 0,
            aStateInstantiated = 1, // /AIS /I
            aStateLive = 2          // /AIS /L
        };
        enum ActivationDTrigger
        {
            dTriggerUnknown = 0,
            dTriggerPageClosed = 1,    // /D /PC
            dTriggerPageInvisible = 2, // /D /PI
            dTriggerUserAction = 3     // /D /XD
        };
        enum ActivationDState
        {
            dStateUnknown = 0,
            dStateUninstantiated = 1, // /DIS /U
            dStateInstantiated = 2,   // /DIS /I
            dStateLive = 3            // /DIS /L
        };

        explicit Activation(Dict *dict);

        ActivationATrigger getATrigger() const { return aTrigger; }
        ActivationAState getAState() const { return aState; }
        ActivationDTrigger getDTrigger() const { return dTrigger; }
        ActivationDState getDState() const { return dState; }
        // True unless /TB is false.
        bool getDisplayToolbar() const { return displayToolbar; }
        // False unless /NP is true.
        bool getDisplayNavigation() const { return displayNavigation; }

    private:
        ActivationATrigger aTrigger;
        ActivationAState aState;
        ActivationDTrigger dTrigger;
        ActivationDState dState;
        bool displayToolbar;
        bool displayNavigation;
    };

    Annot3D(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~Annot3D() override;

    // Null without a /3DA dictionary.
    const Activation *getActivation() const { return activation.get(); }

private:
    void initialize(Dict *dict);

    std::unique_ptr<Activation> activation;
};

#endif
