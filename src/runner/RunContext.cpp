// The offers' captions and the field reader of a command's context.
#include "runner/RunContext.h"

#include "platform/Environment.h"

// Turns an offer into the text of its button, with an empty text for None, and reads a command's
// next field from the rest of its line, using the variables the context was built with.
const char* clickCaption(TClickOffer offer) {
    switch (offer) {
        case TClickOffer::Continue:
            return "Continue";
        case TClickOffer::Close:
            return "Close";
        case TClickOffer::Ok:
            return "Ok";
        case TClickOffer::Stop:
            return "Stop";
        case TClickOffer::None:
            break;
    }
    return "";
}

std::string TRunContext::field(TScriptLine& line, TFieldForm form) const {
    return readField(line.rest, form, variables_);
}
