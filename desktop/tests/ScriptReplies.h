#pragma once
// Sending the raw events of scripts (ScriptingRegistry.h) in tests, and
// reading a reply the way a script engine does: its error number and brief
// message, or its direct object.

#include "desktop/contract/ScriptingSpecifiers.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"

#include <QString>

#include <optional>
#include <ostream>
#include <utility>

struct ScriptReply {
    OSStatus error = noErr; // of the send, or the reply's "errn"
    QString message;        // the reply's "errs"
    std::optional<AEDesc> result;

    // The direct object as a path, when it is a "furl".
    std::optional<QString> path() const { return result ? platform::pathOfFileURLDesc(*result) : std::nullopt; }
};

inline std::ostream &operator<<(std::ostream &out, const ScriptReply &reply)
{
    return out << "error " << reply.error << " \"" << reply.message.toStdString() << '"';
}

inline ScriptReply sendScriptEvent(const ProcessSerialNumber &target, AEEventClass eventClass, AEEventID eventID,
                                   std::initializer_list<std::pair<AEKeyword, AEDesc>> parameters = {})
{
    AppleEvent event = platform::eventTo(target, eventClass, eventID);
    for (const auto &[keyword, value] : parameters)
        AEPutParamDesc(event, keyword, value);
    AppleEvent reply;
    ScriptReply answer;
    if ((answer.error = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout)) != noErr)
        return answer;
    if (const std::optional<AEDesc> number = platform::entryOf(reply, keyErrorNumber))
        answer.error = platform::scalarOf<qint32>(*number, typeSInt32).value_or(-1);
    if (const std::optional<AEDesc> message = platform::entryOf(reply, keyErrorString))
        answer.message = desktop::contract::textOfDesc(*message).value_or(QString());
    answer.result = platform::entryOf(reply, keyDirectObject);
    return answer;
}
