/*
 * Carries out a compiled script by walking its tree of nodes: statements return a Flow that says
 * how to go on, expressions return a value or nothing on failure. runScript and callHandler each
 * make one Interpreter for one run, and just the globals outlive it. Statements reach expressions
 * through fetched, which asks the application for a property's value, or through evaluate, which
 * leaves a reference unasked. Commands go to the innermost tell target. The first failure is
 * recorded by fail and then unwinds the whole walk, and limits on depth, stack, time and memory
 * end a run in the same way.
 */
#include "platform/applescript/ScriptInterpreter.h"

#include "platform/applescript/ApplicationTargets.h"
#include "platform/applescript/HFSPaths.h"
#include "platform/applescript/ScriptMemory.h"
#include "platform/applescript/ShellScript.h"
#include "platform/applescript/TextSearch.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/AETransport.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <span>

namespace platform::applescript {

// The limit on a run is the same figure as the default timeout, so changing that default changes
// how long scripts may loop as well. An Interpreter reads it once, when it is made.
int runTimeLimitMilliseconds()
{
    return defaultTimeoutMilliseconds();
}

namespace {

// Serves a single run: the failure flag, the deadline and the memory count are not reset, so a
// second run needs a new object. It keeps references to the script and the globals and a pointer
// to the error, and these must outlive it.
class Interpreter
{
public:
    Interpreter(const CompiledScript &script, ScriptGlobals &globals, ScriptError *error)
        : m_script(script)
        , m_globals(globals)
        , m_error(error)
    {
        // The address of a local marks where the run's stack begins. Depth later compares another
        // local's address with it, so the object has to be made on the thread that runs it, close
        // to the call that starts the run.
        const char here = 0;
        m_stackBase = reinterpret_cast<quintptr>(&here);
        m_deadline.setRemainingTime(m_timeLimit);
        // What earlier runs left in the globals counts against this one.
        for (const Value &value : std::as_const(globals))
            m_memory.hold(value);
    }

    std::optional<Value> run()
    {
        // The top level gets a frame of its own. Its variables are therefore locals that end with
        // the run, unless a global statement declared them, and handlers do not see them.
        m_frames.emplace_back();
        const Flow flow = block(*m_script.body);
        if (flow == Flow::Fail)
            return std::nullopt;
        // An explicit return gives its own value, even an empty one. A script that reaches its end
        // gives the value of the last statement that set m_result.
        return flow == Flow::Return ? m_returned : m_result;
    }

    std::optional<Value> call(const QString &name, const ValueList &arguments, const Node *caller)
    {
        const auto handler = m_script.handlers.constFind(nameKey(name));
        if (handler == m_script.handlers.cend())
            return fail(caller, errOSAMessageNotUnderstood,
                        QStringLiteral("«script» doesn’t understand the “%1” message.").arg(name));
        // The count must match exactly, since the loop that fills the frame below indexes the
        // arguments by the handler's parameters. Each argument is quoted up to kMaxQuotedLength,
        // so a huge one does not make a huge message.
        if (qsizetype(arguments.size()) != handler->parameters.size()) {
            QStringList given;
            for (const Value &argument : arguments)
                given.append(sourceText(argument, kMaxQuotedLength));
            return fail(caller, errOSAWrongParameterCount,
                        QStringLiteral("{%1} doesn’t match the parameters {%2} for %3.")
                            .arg(given.join(QStringLiteral(", ")), handler->parameters.join(QStringLiteral(", ")),
                                 handler->name));
        }
        Depth depth(*this);
        if (depth.tooDeep(caller))
            return std::nullopt;
        // Handlers that call themselves more than once each time would
        // otherwise go on for ages within the depth bound.
        if (m_deadline.hasExpired())
            return fail(caller, errOSARunTimedOut,
                        QStringLiteral("The script ran longer than %1 seconds.").arg(m_timeLimit.count() / 1000.0));
        Frame frame;
        // Parameters are ordinary locals under their name keys, so the body can set them again
        // without touching the caller's variables. The frame is pushed only after it is filled.
        for (qsizetype i = 0; i < handler->parameters.size(); ++i)
            frame.locals.insert(nameKey(handler->parameters[i]), arguments[size_t(i)]);
        m_frames.push_back(std::move(frame));
        // A handler's commands go where its own tell blocks say, not its caller's.
        std::vector<Value> callerTargets;
        std::swap(callerTargets, m_targets);
        // Clears the caller's last value, so that a handler whose body sets no result gives
        // nothing instead of what the caller computed before the call.
        m_result = Value::nothing();
        const Flow flow = block(*handler->body);
        // The targets and the frame are put back before the flow is looked at, so that a failed
        // body leaves the caller's state as it was too.
        std::swap(callerTargets, m_targets);
        m_frames.pop_back();
        if (flow == Flow::Fail)
            return std::nullopt;
        const Value result = flow == Flow::Return ? m_returned : m_result;
        m_result = result;
        return result;
    }

private:
    // Exit leaves the innermost repeat; the compiler allows it only inside one.
    enum class Flow { Next, Return, Exit, Fail };

    // One handler call's variables, or the top level's. Both members use nameKey, and globalNames
    // is asked first: once a name is in it, a local of the same name is no longer read or written.
    struct Frame {
        QHash<QString, Value> locals;
        QSet<QString> globalNames;
    };

    // Counts one level of nesting for as long as it lives. Handler calls, statements and
    // expressions share the counter, so deep recursion and a deeply nested expression meet the
    // same bound. The count goes up in the constructor and down in the destructor, which keeps it
    // balanced when tooDeep makes the caller leave early.
    class Depth
    {
    public:
        explicit Depth(Interpreter &interpreter)
            : m_interpreter(interpreter)
        {
            ++m_interpreter.m_depth;
        }
        ~Depth() { --m_interpreter.m_depth; }
        bool tooDeep(const Node *node) const
        {
            const char here = 0;
            // The distance is taken without its sign, so it holds whichever way the stack grows.
            // Measuring bytes as well as levels matters because levels differ in size: large
            // native frames could use up the stack while the count is still low.
            const qsizetype used = std::abs(qsizetype(m_interpreter.m_stackBase) - qsizetype(reinterpret_cast<quintptr>(&here)));
            if (m_interpreter.m_depth <= kMaxCallDepth && used <= kMaxStackUse)
                return false;
            m_interpreter.fail(node, errOSAStackOverflow, QStringLiteral("Stack overflow."));
            return true;
        }

    private:
        Interpreter &m_interpreter;
    };

    std::nullopt_t fail(const Node *node, int number, const QString &brief, const QString &application = {})
    {
        return fail(node, ScriptError{number, brief, application, {}});
    }
    // Keeps the first error only; a later one met while unwinding is dropped, since the first is
    // closest to the cause. A node, when given, sets the range; without one the error's own range
    // stays. It returns nullopt so that functions yielding an optional can fail in one return
    // statement, while those yielding a Flow have to return Flow::Fail themselves.
    std::nullopt_t fail(const Node *node, ScriptError error)
    {
        if (!m_failed) {
            m_failed = true;
            if (node)
                error.range = node->range;
            if (m_error)
                *m_error = std::move(error);
        }
        return std::nullopt;
    }

    // ---- Statements ----

    Flow block(const Node &node)
    {
        // Anything but Next ends the block at once and goes up unchanged, so a return inside
        // nested ifs and loops reaches the handler, and an exit reaches its loop.
        for (const auto &statement : node.children) {
            const Flow flow = execute(*statement);
            if (flow != Flow::Next)
                return flow;
        }
        return Flow::Next;
    }

    Flow execute(const Node &node)
    {
        Depth depth(*this);
        if (depth.tooDeep(&node))
            return Flow::Fail;
        switch (node.kind) {
        case NodeKind::Set:
            return assign(node);
        case NodeKind::Tell: {
            // The target is worked out before it is pushed, so the expression after "tell" is
            // still evaluated in the surrounding tell block. The pop comes before the flow is
            // passed on, whichever flow it is, or a return from inside would leave a stale target
            // behind.
            const std::optional<Value> target = fetched(*node.child(0));
            if (!target)
                return Flow::Fail;
            m_targets.push_back(*target);
            const Flow flow = block(*node.child(1));
            m_targets.pop_back();
            return flow;
        }
        case NodeKind::If:
            return conditional(node);
        case NodeKind::Return: {
            if (!node.child(0)) {
                m_returned = Value::nothing();
                return Flow::Return;
            }
            const std::optional<Value> value = fetched(*node.child(0));
            if (!value)
                return Flow::Fail;
            m_returned = *value;
            return Flow::Return;
        }
        case NodeKind::Error:
            return raise(node);
        case NodeKind::Global:
            // A declaration counts from the moment it is carried out: one in a branch that is not
            // taken changes nothing, and a local set earlier under the same name is hidden from
            // here on.
            for (const QString &name : node.labels)
                m_frames.back().globalNames.insert(nameKey(name));
            return Flow::Next;
        case NodeKind::Repeat:
            return repeat(node);
        case NodeKind::ExitRepeat:
            return Flow::Exit;
        case NodeKind::Block:
            return block(node);
        default: {
            // An expression standing alone is a statement whose value becomes the result, even
            // when that value is empty, as it is after a log.
            const std::optional<Value> value = fetched(node);
            if (!value)
                return Flow::Fail;
            m_result = *value;
            return Flow::Next;
        }
        }
    }

    Flow assign(const Node &node)
    {
        const Node &target = *node.child(0);
        // The target goes through evaluate, not fetched, because "set" needs the reference itself;
        // fetching would ask for the old value and lose what it belongs to. The new value is left
        // unfetched too, so a reference on the right is sent as a reference.
        if (target.kind == NodeKind::Property) {
            // An application's property: its value is set by the application.
            const std::optional<Value> reference = evaluate(target);
            const std::optional<Value> value = reference ? evaluate(*node.child(1)) : std::nullopt;
            if (!value)
                return Flow::Fail;
            CommandEvent command{kAECoreSuite, kAESetData, QStringLiteral("set"), *reference, {{keyAEData, *value}}};
            if (!send(node, command))
                return Flow::Fail;
            m_result = *value;
            return Flow::Next;
        }
        // Here a property on the right is fetched, so the variable holds the value the application
        // gave at this moment. An element, such as a window, stays a reference and can be asked
        // later.
        const std::optional<Value> value = fetched(*node.child(1));
        if (!value)
            return Flow::Fail;
        store(target.text, *value);
        m_result = *value;
        return Flow::Next;
    }

    // A variable set, in the handler's own variables or among the globals
    // when it declared the name global.
    void store(const QString &name, const Value &value)
    {
        Frame &frame = m_frames.back();
        const QString key = nameKey(name);
        if (frame.globalNames.contains(key))
            m_globals.insert(key, value);
        else
            frame.locals.insert(key, value);
    }

    // One pass through a loop's body, unless the run has taken its time.
    Flow pass(const Node &loop, const Node &body)
    {
        // Checked before each pass, so a loop with an empty body ends as well. The division by
        // 1000.0 keeps fractions in the message: a limit of 1500 milliseconds reads as 1.5
        // seconds.
        if (m_deadline.hasExpired()) {
            fail(&loop, errOSARunTimedOut,
                 QStringLiteral("The script ran longer than %1 seconds.").arg(m_timeLimit.count() / 1000.0));
            return Flow::Fail;
        }
        return block(body);
    }

    // A failure of either step has already been recorded by fail when this returns nothing, so
    // callers just pass the failure on.
    std::optional<qint32> integerOf(const Node &node)
    {
        const std::optional<Value> value = fetched(node);
        const std::optional<Value> integer = value ? converted(*value, fourCharCode("long"), node) : std::nullopt;
        return integer ? std::optional(integer->integer) : std::nullopt;
    }

    // The limits and step of "repeat with V from A to B by S", evaluated
    // once, before the first pass, as the language does.
    Flow repeatRange(const Node &node, const Node &body)
    {
        // The three children are from, to and by, in that order, and one left out counts as 1.
        // They are evaluated in the same order, so the first that fails is the one reported.
        std::optional<Value> limits[3];
        for (size_t i = 0; i < 3; ++i) {
            if (!node.child(i)) {
                limits[i] = Value::fromInteger(1);
                continue;
            }
            limits[i] = number(*node.child(i));
            if (!limits[i])
                return Flow::Fail;
        }
        const Value &from = *limits[0], &to = *limits[1], &by = *limits[2];
        // A step of 0 would never bring the variable nearer to its limit, so it is refused before
        // the first pass, with the range of the step itself.
        if (by.number() == 0) {
            fail(node.child(2), errOSAGeneralError, QStringLiteral("A repeat can’t go on by steps of 0."));
            return Flow::Fail;
        }
        Flow flow = Flow::Next;
        // The sign of the step picks the test: 5 to 1 by -2 gives 5, 3, 1 and stops at -1, while 5
        // to 1 by 1 makes no pass. With a limit of 2147483647 the counter reaches 2147483648 and
        // ends the loop, where 32 bits would overflow.
        if (from.kind == Value::Kind::Integer && to.kind == Value::Kind::Integer && by.kind == Value::Kind::Integer) {
            // In 64 bits, so that a step past the last integer ends the loop.
            for (qint64 at = from.integer; flow == Flow::Next && (by.integer > 0 ? at <= to.integer : at >= to.integer);
                 at += by.integer) {
                store(node.text, Value::fromInteger(qint32(at)));
                flow = pass(node, body);
            }
            return flow;
        }
        // With a real among the three, the passes are counted beforehand. From 1 to 2 by 0.5 gives
        // floor(1 / 0.5) + 1 = 3 passes, with 1, 1.5 and 2; from 2 to 1 by 0.5 gives -1, so none.
        // Each value is computed from the pass number instead of by repeated adding, which keeps
        // rounding errors from piling up.
        const double passes = std::floor((to.number() - from.number()) / by.number()) + 1;
        for (double k = 0; flow == Flow::Next && k < passes; ++k) {
            store(node.text, numberValue(from.number() + k * by.number()));
            flow = pass(node, body);
        }
        return flow;
    }

    Flow repeat(const Node &node)
    {
        // The body is the last child in every form; what stands before it, a count, a condition,
        // limits or a list, depends on the form held in the node's integer.
        const Node &body = *node.children.back();
        const auto form = RepeatForm(node.integer);
        Flow flow = Flow::Next;
        switch (form) {
        case RepeatForm::Forever:
            while (flow == Flow::Next)
                flow = pass(node, body);
            break;
        case RepeatForm::Times: {
            const std::optional<qint32> count = integerOf(*node.child(0));
            if (!count)
                return Flow::Fail;
            // A count of 0 or less makes no pass and is not an error.
            for (qint32 done = 0; flow == Flow::Next && done < *count; ++done)
                flow = pass(node, body);
            break;
        }
        case RepeatForm::While:
        case RepeatForm::Until:
            while (flow == Flow::Next) {
                // The condition is evaluated anew before each pass, including the first, so a loop
                // whose condition already decides against it does nothing.
                const std::optional<Value> condition = fetched(*node.child(0));
                const std::optional<bool> truth = condition ? boolean(*condition, *node.child(0)) : std::nullopt;
                if (!truth)
                    return Flow::Fail;
                // One test serves both forms. For While the loop breaks when the truth is false
                // (false != true), for Until when it is true (true != false).
                if (*truth != (form == RepeatForm::While))
                    break;
                flow = pass(node, body);
            }
            break;
        case RepeatForm::Range:
            flow = repeatRange(node, body);
            break;
        case RepeatForm::Each: {
            // A value that is not a list is coerced to one first. The loop variable receives each
            // item by value, so setting it in the body does not change the list.
            std::optional<Value> list = fetched(*node.child(0));
            if (list && list->kind != Value::Kind::List)
                list = converted(*list, fourCharCode("list"), *node.child(0));
            if (!list)
                return Flow::Fail;
            // The items as they were when the loop began.
            const std::shared_ptr<const ValueList> items = list->items;
            for (size_t index = 0; flow == Flow::Next && items && index < items->size(); ++index) {
                store(node.text, (*items)[index]);
                flow = pass(node, body);
            }
            break;
        }
        }
        // An exit has done its work once it leaves this loop, so it becomes Next and an enclosing
        // repeat goes on. Return and Fail pass through to end the handler or the run.
        return flow == Flow::Exit ? Flow::Next : flow;
    }

    Flow conditional(const Node &node)
    {
        // Children come in pairs of condition and block, and an odd one at the end is the else.
        // With five children, 0 and 2 are conditions, 1 and 3 their blocks, and at i = 4 the test
        // i + 1 == count finds the else. Conditions after the first true one are not evaluated.
        const size_t count = node.children.size();
        for (size_t i = 0; i < count; i += 2) {
            if (i + 1 == count) // the else block
                return block(*node.child(i));
            const std::optional<Value> condition = fetched(*node.child(i));
            const std::optional<bool> truth = condition ? boolean(*condition, *node.child(i)) : std::nullopt;
            if (!truth)
                return Flow::Fail;
            if (*truth)
                return block(*node.child(i + 1));
        }
        return Flow::Next;
    }

    Flow raise(const Node &node)
    {
        // Both the text and the number are optional, with -2700 as the number when none is given.
        // If working out either one fails, that failure is reported in place of the error the
        // script meant to raise.
        ScriptError error{errOSAGeneralError, QStringLiteral("An error has occurred."), {}, {}};
        if (const Node *message = node.child(0)) {
            const std::optional<Value> value = fetched(*message);
            const std::optional<Value> text = value ? converted(*value, fourCharCode("TEXT"), *message) : std::nullopt;
            if (!text)
                return Flow::Fail;
            error.brief = text->text;
        }
        if (const Node *number = node.child(1)) {
            const std::optional<Value> value = fetched(*number);
            const std::optional<Value> integer = value ? converted(*value, fourCharCode("long"), *number) : std::nullopt;
            if (!integer)
                return Flow::Fail;
            error.number = integer->integer;
        }
        fail(&node, std::move(error));
        return Flow::Fail;
    }

    // ---- Expressions ----

    // The value of an expression where a plain value is needed: a property
    // of an application is asked of the application.
    std::optional<Value> fetched(const Node &node)
    {
        // The test is on the kind of node as well as on the value: a variable that holds a
        // reference, or an element such as "window 1", is given back as the reference. Code that
        // must not trigger a request to the application calls evaluate instead.
        std::optional<Value> value = evaluate(node);
        if (value && node.kind == NodeKind::Property && value->kind == Value::Kind::Reference)
            return get(node, *value);
        return value;
    }

    std::optional<Value> get(const Node &node, const Value &reference)
    {
        // The request goes to the application named in the reference, not to the innermost tell
        // target, so a reference kept in a variable can still be asked inside another
        // application's tell block or outside of one.
        CommandEvent command{kAECoreSuite, kAEGetData, QStringLiteral("get"), reference, {}};
        return send(node, command, Value::fromApplication(reference.text, reference.byIdentifier));
    }

    std::optional<Value> send(const Node &node, const CommandEvent &command, std::optional<Value> application = {})
    {
        // Without an explicit application the command goes to the innermost tell target. With no
        // tell block around it there is nobody to ask, which is the script's own failure to
        // understand the message, -1708.
        if (!application) {
            if (m_targets.empty())
                return fail(&node, errOSAMessageNotUnderstood,
                            QStringLiteral("«script» doesn’t understand the “%1” message.").arg(command.name));
            application = m_targets.back();
        }
        ScriptError error;
        std::optional<Value> result = sendCommand(*application, command, &error);
        if (!result)
            return fail(&node, std::move(error));
        return result;
    }

    // Coercion knows nothing of the source, so its error is given the position of the node here.
    // Callers pass the operand's node where they can, so that the error points at the operand and
    // not at the whole expression.
    std::optional<Value> converted(const Value &value, FourCharCode toClass, const Node &node)
    {
        ScriptError error;
        std::optional<Value> result = coerce(value, toClass, &error);
        if (!result)
            return fail(&node, std::move(error));
        return result;
    }

    std::optional<bool> boolean(const Value &value, const Node &node)
    {
        const std::optional<Value> truth = converted(value, fourCharCode("bool"), node);
        if (!truth)
            return std::nullopt;
        return truth->boolean;
    }

    // Every value the run makes passes here, and is held to the bounds of one
    // value and of the run's memory. A failed allocation ends the run as
    // the bounds do, where it happened.
    std::optional<Value> evaluate(const Node &node)
    {
        std::optional<Value> value;
        try {
            // Subexpressions come through here too, so a failed allocation is caught at the
            // innermost node that was being evaluated, and its range is the one reported.
            value = evaluated(node);
        } catch (const std::bad_alloc &) {
            return outOfMemory(&node);
        }
        // Coercions and replies from applications arrive without room having been made for them
        // beforehand, so this is where they meet the bounds. The size is tested first, and a value
        // over it is not counted as held.
        if (value && !(withinBounds(*value) && m_memory.hold(*value)))
            return outOfMemory(&node);
        return value;
    }

    static bool withinBounds(const Value &value)
    {
        return value.text.size() <= kMaxTextLength && (!value.items || qsizetype(value.items->size()) <= kMaxListLength);
    }

    std::nullopt_t outOfMemory(const Node *node) { return fail(node, outOfMemoryError()); }

    // Room for bytes more than the run holds, or the run fails as out of memory.
    bool makeRoom(const Node &node, qsizetype bytes)
    {
        // Asked before a large copy is made, not after, so that a script doubling a text or a list
        // over and over is stopped before the allocation itself takes place.
        if (m_memory.reserve(bytes))
            return true;
        outOfMemory(&node);
        return false;
    }

    std::optional<Value> evaluated(const Node &node)
    {
        Depth depth(*this);
        if (depth.tooDeep(&node))
            return std::nullopt;
        switch (node.kind) {
        case NodeKind::Integer:
            return Value::fromInteger(node.integer);
        case NodeKind::Real:
            return Value::fromReal(node.real);
        case NodeKind::Text:
            return Value::fromText(node.text);
        case NodeKind::Boolean:
            return Value::fromBoolean(node.integer != 0);
        case NodeKind::MissingValue:
            return Value::missing();
        case NodeKind::List: {
            if (!makeRoom(node, qsizetype(node.children.size() * sizeof(Value))))
                return std::nullopt;
            ValueList items;
            items.reserve(node.children.size());
            for (const auto &child : node.children) {
                // Items are fetched, so a property in a list literal is asked for now and the list
                // holds its value.
                std::optional<Value> item = fetched(*child);
                if (!item)
                    return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value::fromList(std::move(items));
        }
        case NodeKind::Record: {
            RecordEntries entries;
            for (size_t i = 0; i < node.children.size(); ++i) {
                std::optional<Value> item = fetched(*node.child(i));
                if (!item)
                    return std::nullopt;
                const QString &label = node.labels[qsizetype(i)];
                // Labels are compared without case, and a repeated one replaces the value but
                // keeps the first one's place and spelling: {a:1, b:2, A:3} becomes {a:3, b:2}.
                // Records therefore hold a label once, which lookups by the first match rely on.
                const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto &entry) {
                    return entry.first.compare(label, Qt::CaseInsensitive) == 0;
                });
                if (same != entries.end())
                    same->second = std::move(*item);
                else
                    entries.emplace_back(label, std::move(*item));
            }
            return Value::fromRecord(std::move(entries));
        }
        case NodeKind::Variable:
            return variable(node);
        case NodeKind::Application: {
            const std::optional<Value> name = textOf(*node.child(0));
            if (!name)
                return std::nullopt;
            // An integer of 1 on the node says the text is an application's identifier and not its
            // name. The flag travels with the value, and later with references made from it, so
            // that both find the same application.
            return Value::fromApplication(name->text, node.integer == 1);
        }
        case NodeKind::PosixFile: {
            const std::optional<Value> path = textOf(*node.child(0));
            if (!path)
                return std::nullopt;
            if (path->text.isEmpty())
                return fail(&node, errOSACantCoerce, QStringLiteral("Can’t make \"\" into type file."));
            // A relative path starts at the current folder, as a shell's does.
            return Value::fromFile(path->text.startsWith(u'/') ? path->text
                                                               : QDir::currentPath() + u'/' + path->text);
        }
        case NodeKind::HfsFile: {
            const std::optional<Value> path = textOf(*node.child(0));
            if (!path)
                return std::nullopt;
            return Value::fromFile(posixPathOfHFSPath(path->text));
        }
        case NodeKind::Alias: {
            const std::optional<Value> item = fetched(*node.child(0));
            if (!item)
                return std::nullopt;
            return converted(*item, fourCharCode("alis"), node);
        }
        case NodeKind::Coercion: {
            const std::optional<Value> value = fetched(*node.child(0));
            if (!value)
                return std::nullopt;
            return converted(*value, node.code, node);
        }
        case NodeKind::PosixPath:
            return posixPath(node);
        case NodeKind::QuotedForm: {
            const std::optional<Value> text = textOf(*node.child(0));
            if (!text)
                return std::nullopt;
            // The length of the quoted text is worked out before the text is built, so one that
            // would be too long is refused without being allocated.
            const qsizetype length = quotedFormLength(text->text);
            if (length > kMaxTextLength)
                return outOfMemory(&node);
            if (!makeRoom(node, length * qsizetype(sizeof(char16_t))))
                return std::nullopt;
            return Value::fromText(quotedForm(text->text));
        }
        case NodeKind::Binary:
            return binary(node);
        case NodeKind::Negate: {
            const std::optional<Value> value = number(*node.child(0));
            if (!value)
                return std::nullopt;
            // The smallest integer has no positive counterpart in 32 bits, so -(-2147483648)
            // becomes the real 2147483648.0; other integers stay integers.
            if (value->kind == Value::Kind::Integer && value->integer != std::numeric_limits<qint32>::min())
                return Value::fromInteger(-value->integer);
            return Value::fromReal(-value->number());
        }
        case NodeKind::Not: {
            const std::optional<Value> value = fetched(*node.child(0));
            const std::optional<bool> truth = value ? boolean(*value, node) : std::nullopt;
            if (!truth)
                return std::nullopt;
            return Value::fromBoolean(!*truth);
        }
        case NodeKind::Item:
            return item(node);
        case NodeKind::Count: {
            // "count windows": the application counts its elements.
            const Node &counted = *node.child(0);
            // An element node without a key means all elements of its class. It is not evaluated,
            // because what is wanted is their number and not the elements: the class goes as a
            // parameter and there is no direct object.
            if (counted.kind == NodeKind::Element && !counted.child(0)) {
                const CommandEvent count{kAECoreSuite, kAECountElements, QStringLiteral("count"), std::nullopt,
                                         {{keyAEObjectClass, Value::fromDescriptor(valueDesc(typeType, counted.code))}}};
                return send(node, count);
            }
            const std::optional<Value> value = fetched(*node.child(0));
            if (!value)
                return std::nullopt;
            // A text is counted in UTF-16 units, the same units "item" indexes by, so a character
            // outside the basic plane counts as 2.
            switch (value->kind) {
            case Value::Kind::List: return Value::fromInteger(qint32(value->items->size()));
            case Value::Kind::Record: return Value::fromInteger(qint32(value->entries->size()));
            case Value::Kind::Text: return Value::fromInteger(qint32(value->text.size()));
            default:
                return fail(&node, errOSACantAccess, QStringLiteral("Can’t get count of %1.").arg(sourceText(*value, kMaxQuotedLength)));
            }
        }
        case NodeKind::LabelOf: {
            const std::optional<Value> container = fetched(*node.child(0));
            if (!container)
                return std::nullopt;
            // Looks in records alone. A missing label and a container that is not a record give
            // the same error, -1728.
            if (container->kind == Value::Kind::Record) {
                for (const auto &[label, value] : *container->entries) {
                    if (label.compare(node.text, Qt::CaseInsensitive) == 0)
                        return value;
                }
            }
            return fail(&node, errOSACantAccess, QStringLiteral("Can’t get %1 of %2.").arg(node.text, sourceText(*container, kMaxQuotedLength)));
        }
        case NodeKind::Property:
        case NodeKind::Element:
            return reference(node);
        case NodeKind::Command:
            return command(node);
        case NodeKind::ShellScript: {
            const std::optional<Value> text = textOf(*node.child(0));
            if (!text)
                return std::nullopt;
            ScriptError error;
            const std::optional<QString> output =
                doShellScript(text->text, node.integer == 1 ? Privileges::Administrator : Privileges::User, &error);
            if (!output)
                return fail(&node, std::move(error));
            return Value::fromText(*output);
        }
        case NodeKind::HandlerCall: {
            // Arguments are evaluated from left to right in the caller's frame and under the
            // caller's tell target, all before call switches to the handler's own. Passing the
            // node lets a wrong count be reported at the call.
            ValueList arguments;
            for (const auto &child : node.children) {
                std::optional<Value> argument = fetched(*child);
                if (!argument)
                    return std::nullopt;
                arguments.push_back(std::move(*argument));
            }
            return call(node.text, arguments, &node);
        }
        case NodeKind::Log: {
            // As a command line's scripts do: the value's text on the
            // standard error; log itself has no value.
            const std::optional<Value> value = fetched(*node.child(0));
            if (!value)
                return std::nullopt;
            // Flushed at once, so the line is out in its place even if a later statement runs long
            // or the process ends abruptly.
            std::fprintf(stderr, "%s\n", qUtf8Printable(displayText(*value)));
            std::fflush(stderr);
            return Value::nothing();
        }
        case NodeKind::Get: {
            // Asks for whatever reference comes out, not just a property's: "get window 1" sends a
            // request where "window 1" alone stays a reference. Using evaluate here matters,
            // because fetched would already have asked for a property and this would then see the
            // answer.
            const std::optional<Value> value = evaluate(*node.child(0));
            if (value && value->kind == Value::Kind::Reference)
                return get(node, *value);
            return value;
        }
        default:
            return fail(&node, errOSAGeneralError, QStringLiteral("This statement can’t be used as a value."));
        }
    }

    std::optional<Value> variable(const Node &node)
    {
        const QString key = nameKey(node.text);
        const Frame &frame = m_frames.back();
        // A name declared global is looked for among the globals alone, and another name among the
        // locals alone. There is no falling back between them, so a handler that reads a global
        // without declaring it gets the undefined variable error.
        if (frame.globalNames.contains(key)) {
            const auto global = m_globals.constFind(key);
            if (global != m_globals.cend())
                return *global;
        } else {
            const auto local = frame.locals.constFind(key);
            if (local != frame.locals.cend())
                return *local;
        }
        return fail(&node, errOSAUndefinedVariable, QStringLiteral("The variable %1 is not defined.").arg(node.text));
    }

    std::optional<Value> textOf(const Node &node)
    {
        const std::optional<Value> value = fetched(node);
        if (!value)
            return std::nullopt;
        return converted(*value, fourCharCode("TEXT"), node);
    }

    std::optional<Value> number(const Node &node)
    {
        const std::optional<Value> value = fetched(node);
        if (!value)
            return std::nullopt;
        return converted(*value, fourCharCode("nmbr"), node);
    }

    std::optional<Value> posixPath(const Node &node)
    {
        const std::optional<Value> value = fetched(*node.child(0));
        if (!value)
            return std::nullopt;
        // A text is read as an HFS path by its form alone, so it need not name an existing item:
        // "Macintosh HD:Users:me:" gives "/Users/me/". Files and aliases go through
        // posixPathOfItem, and one that yields no path is reported as not found, -43.
        if (value->kind == Value::Kind::Text)
            return Value::fromText(posixPathOfHFSPath(value->text));
        if (value->kind == Value::Kind::File || value->kind == Value::Kind::Alias) {
            if (const std::optional<QString> path = posixPathOfItem(*value))
                return Value::fromText(*path);
            return fail(&node, errOSAFileNotFound,
                        QStringLiteral("File %1 wasn’t found.").arg(hfsPathOfPosixPath(value->text, false)));
        }
        return fail(&node, errOSACantAccess, QStringLiteral("Can’t get POSIX path of %1.").arg(sourceText(*value, kMaxQuotedLength)));
    }

    std::optional<Value> item(const Node &node)
    {
        // The index is evaluated before the container, and if it fails the container is left
        // alone. Both exist by the time the missing lambda can be called, which quotes them in its
        // message.
        const std::optional<Value> index = number(*node.child(0));
        const std::optional<Value> container = index ? fetched(*node.child(1)) : std::nullopt;
        if (!container)
            return std::nullopt;
        const auto missing = [&] {
            return fail(&node, errOSACantAccess,
                        QStringLiteral("Can’t get item %1 of %2.").arg(sourceText(*index), sourceText(*container, kMaxQuotedLength)));
        };
        qsizetype count = 0;
        if (container->kind == Value::Kind::List)
            count = qsizetype(container->items->size());
        else if (container->kind == Value::Kind::Text)
            count = container->text.size();
        else
            return missing();
        // An index of 0 names nothing, and its size may not exceed the count on either side. It is
        // widened before std::abs because the absolute value of -2147483648 does not fit in 32
        // bits.
        if (index->kind != Value::Kind::Integer || index->integer == 0 || std::abs(qint64(index->integer)) > count)
            return missing();
        // Positive indexes start at 1, negative ones count from the end: with 3 items, 1 gives
        // offset 0, -1 gives 3 - 1 = 2 and -3 gives 0.
        const qsizetype at = index->integer > 0 ? index->integer - 1 : count + index->integer;
        if (container->kind == Value::Kind::List)
            return (*container->items)[size_t(at)];
        return Value::fromText(container->text.mid(at, 1));
    }

    std::optional<Value> binary(const Node &node)
    {
        const QString &op = node.text;
        // Handled before the other operators, since those evaluate both sides. A true left side
        // settles "or" and a false one settles "and", and the right side, which might fail or send
        // a command, is then not touched.
        if (op == u"and" || op == u"or") {
            const std::optional<Value> left = fetched(*node.child(0));
            const std::optional<bool> first = left ? boolean(*left, *node.child(0)) : std::nullopt;
            if (!first)
                return std::nullopt;
            // Only as much as decides it is evaluated.
            if (*first == (op == u"or"))
                return Value::fromBoolean(*first);
            const std::optional<Value> right = fetched(*node.child(1));
            const std::optional<bool> second = right ? boolean(*right, *node.child(1)) : std::nullopt;
            if (!second)
                return std::nullopt;
            return Value::fromBoolean(*second);
        }
        const std::optional<Value> left = fetched(*node.child(0));
        const std::optional<Value> right = left ? fetched(*node.child(1)) : std::nullopt;
        if (!right)
            return std::nullopt;
        if (op == u"&")
            return concatenate(node, *left, *right);
        if (op == u"=")
            return Value::fromBoolean(valuesEqual(*left, *right));
        if (op == u"≠")
            return Value::fromBoolean(!valuesEqual(*left, *right));
        if (op == u"<" || op == u">" || op == u"≤" || op == u"≥")
            return compare(node, *left, *right);
        if (op == u"contains" || op == u"does not contain") {
            const std::optional<bool> found = contains(node, *left, *right);
            if (!found)
                return std::nullopt;
            return Value::fromBoolean(op == u"contains" ? *found : !*found);
        }
        // The operators left over are +, -, *, /, div and mod. A new operator has to be tested for
        // above this point, because arithmetic treats a name it does not know as mod.
        return arithmetic(node, *left, *right);
    }

    std::optional<Value> concatenate(const Node &node, const Value &left, const Value &right)
    {
        // The left side decides the kind of the result: "a" & 1 is the text "a1", while 1 & "a"
        // falls through to the lists at the end and gives {1, "a"}. A right side that can't become
        // text fails here instead of making a list.
        if (left.kind == Value::Kind::Text) {
            const std::optional<Value> text = converted(right, fourCharCode("TEXT"), *node.child(1));
            if (!text)
                return std::nullopt;
            const qsizetype length = left.text.size() + text->text.size();
            if (length > kMaxTextLength)
                return outOfMemory(&node);
            if (!makeRoom(node, length * qsizetype(sizeof(char16_t))))
                return std::nullopt;
            return Value::fromText(left.text + text->text);
        }
        if (left.kind == Value::Kind::Record && right.kind == Value::Kind::Record) {
            // Room is made for both records in full, the most the result can need; labels they
            // share make it smaller.
            if (!makeRoom(node, qsizetype((left.entries->size() + right.entries->size()) * sizeof(RecordEntries::value_type))))
                return std::nullopt;
            // Labels already on the left keep their values.
            RecordEntries entries = *left.entries;
            // The search covers entries already added as well as those from the left, so {a:1} &
            // {A:2, b:3} gives {a:1, b:3}.
            for (const auto &entry : *right.entries) {
                const bool present = std::any_of(entries.begin(), entries.end(), [&](const auto &e) {
                    return e.first.compare(entry.first, Qt::CaseInsensitive) == 0;
                });
                if (!present)
                    entries.push_back(entry);
            }
            return Value::fromRecord(std::move(entries));
        }
        // Sizes first: the lists are copied only once they are known to fit.
        const auto itemsOf = [](const Value &value) {
            // A value that is not a list is viewed as a list of one without being copied, so {1,
            // 2} & 3 counts 2 + 1 = 3 items. The spans point into left and right, which outlive
            // them here.
            return value.kind == Value::Kind::List ? std::span<const Value>(*value.items) : std::span<const Value>(&value, 1);
        };
        const std::span<const Value> first = itemsOf(left);
        const std::span<const Value> second = itemsOf(right);
        const qsizetype count = qsizetype(first.size() + second.size());
        if (count > kMaxListLength)
            return outOfMemory(&node);
        if (!makeRoom(node, count * qsizetype(sizeof(Value))))
            return std::nullopt;
        ValueList items;
        items.reserve(size_t(count));
        items.insert(items.end(), first.begin(), first.end());
        items.insert(items.end(), second.begin(), second.end());
        return Value::fromList(std::move(items));
    }

    std::optional<Value> compare(const Node &node, const Value &left, const Value &right)
    {
        int order = 0;
        // The left side decides how the two are compared and the right side is coerced to match. 2
        // < "10" compares numbers and is true, while "2" < 10 compares the texts "2" and "10" and
        // is false. Texts are compared without case, so "A" and "a" are neither before nor after
        // each other.
        if (left.kind == Value::Kind::Text) {
            const std::optional<Value> text = converted(right, fourCharCode("TEXT"), *node.child(1));
            if (!text)
                return std::nullopt;
            order = left.text.compare(text->text, Qt::CaseInsensitive);
        } else if (left.isNumber()) {
            const std::optional<Value> other = converted(right, fourCharCode("nmbr"), *node.child(1));
            if (!other)
                return std::nullopt;
            order = left.number() < other->number() ? -1 : (left.number() > other->number() ? 1 : 0);
        } else {
            return fail(node.child(0), errOSACantCoerce,
                        QStringLiteral("Can’t make %1 into type number, date or text.").arg(sourceText(left, kMaxQuotedLength)));
        }
        const QString &op = node.text;
        // Both branches bring the comparison down to a sign, less than, equal to or greater than
        // 0, and the operator is applied to that sign alone.
        return Value::fromBoolean(op == u"<" ? order < 0 : op == u">" ? order > 0 : op == u"≤" ? order <= 0 : order >= 0);
    }

    std::optional<bool> contains(const Node &node, const Value &left, const Value &right)
    {
        if (left.kind == Value::Kind::Text) {
            const std::optional<Value> text = converted(right, fourCharCode("TEXT"), *node.child(1));
            if (!text)
                return std::nullopt;
            return containsWithoutCase(left.text, text->text);
        }
        if (left.kind == Value::Kind::List) {
            const ValueList &items = *left.items;
            // A right side that is not a list is looked for as a single item. To find a list as an
            // item it has to be wrapped: {{1}, 2} contains {{1}}, but for {1} a run holding the
            // item 1 is sought.
            if (right.kind != Value::Kind::List)
                return std::any_of(items.begin(), items.end(), [&](const Value &v) { return valuesEqual(v, right); });
            // A list holds another as a run of its items.
            const ValueList &run = *right.items;
            if (run.empty())
                return true;
            // With 4 items and a run of 2, the starts tried are 0, 1 and 2. The sizes are added
            // and not subtracted, since they are unsigned: a run longer than the list would make
            // the difference wrap round to a huge number.
            for (size_t start = 0; start + run.size() <= items.size(); ++start) {
                bool all = true;
                for (size_t i = 0; i < run.size() && all; ++i)
                    all = valuesEqual(items[start + i], run[i]);
                if (all)
                    return true;
            }
            return false;
        }
        if (left.kind == Value::Kind::Record && right.kind == Value::Kind::Record) {
            // Each entry on the right must be on the left with the same label and an equal value;
            // extra entries on the left do not matter, and an empty record is held by every
            // record.
            for (const auto &[label, value] : *right.entries) {
                const bool present = std::any_of(left.entries->begin(), left.entries->end(), [&](const auto &e) {
                    return e.first.compare(label, Qt::CaseInsensitive) == 0 && valuesEqual(e.second, value);
                });
                if (!present)
                    return false;
            }
            return true;
        }
        fail(node.child(0), errOSACantCoerce,
             QStringLiteral("Can’t make %1 into type list, record or text.").arg(sourceText(left, kMaxQuotedLength)));
        return std::nullopt;
    }

    std::optional<Value> arithmetic(const Node &node, const Value &left, const Value &right)
    {
        const std::optional<Value> a = converted(left, fourCharCode("nmbr"), *node.child(0));
        const std::optional<Value> b = a ? converted(right, fourCharCode("nmbr"), *node.child(1)) : std::nullopt;
        if (!b)
            return std::nullopt;
        const QString &op = node.text;
        // Remembered before computing, because the work is done in doubles. A double holds each
        // 32-bit integer and the sum of two exactly, so no digits are lost in results that go back
        // to being integers.
        const bool integers = a->kind == Value::Kind::Integer && b->kind == Value::Kind::Integer;
        // Zero is tested for before any operator divides, for reals as well as integers, so that
        // the script gets -2701 and not an infinity or a NaN.
        if ((op == u"/" || op == u"div" || op == u"mod") && b->number() == 0)
            return fail(&node, errOSADivideByZero, QStringLiteral("Can’t divide %1 by zero.").arg(sourceText(*a)));
        double result = 0;
        // "/" leaves at once with a real, so 6 / 2 is 3.0. div cuts towards zero and mod takes the
        // sign of the left side: -7 div 2 is -3 and -7 mod 2 is -1, and -3 * 2 - 1 gives -7 again.
        if (op == u"+")
            result = a->number() + b->number();
        else if (op == u"-")
            result = a->number() - b->number();
        else if (op == u"*")
            result = a->number() * b->number();
        else if (op == u"/")
            return Value::fromReal(a->number() / b->number());
        else if (op == u"div")
            result = std::trunc(a->number() / b->number());
        else
            result = std::fmod(a->number(), b->number());
        // Reached when a sum, difference, product or div goes beyond the range of a double, as
        // 1e308 * 10 does.
        if (!std::isfinite(result))
            return fail(&node, -2702, QStringLiteral("The result of a numeric operation was too large."));
        // Whole numbers stay integers while they fit, as in the language.
        if ((integers || op == u"div") && std::trunc(result) == result && result >= std::numeric_limits<qint32>::min()
            && result <= std::numeric_limits<qint32>::max())
            return Value::fromInteger(qint32(result));
        // What is left are reals and integers that outgrew 32 bits: 2147483647 + 1 becomes
        // 2147483648.0. Two reals stay real even when the sum is whole, while 7.5 div 2 is the
        // integer 3.
        return Value::fromReal(result);
    }

    // Builds the object specifier an application needs to find a property or an element. It has
    // four parts, the form of the key, the class wanted, the key and the container, and the
    // branches differ in how they fill them. Nothing is sent here; get or a command does that
    // later.
    std::optional<Value> reference(const Node &node)
    {
        if (m_targets.empty() || m_targets.back().kind != Value::Kind::Application)
            return fail(&node, errOSACantAccess, QStringLiteral("Can’t get %1.").arg(termText(node)));
        // This points into m_targets while the container or the key is evaluated below. A handler
        // called from there swaps the vector away and back, which leaves its elements in place, so
        // the reference stays good.
        const Value &application = m_targets.back();
        AEDesc specifier;
        // Made as a record so that the parts can be put in by keyword; its type is changed to an
        // object specifier once all four are there.
        AECreateList(true, specifier);
        if (node.kind == NodeKind::Property) {
            AEDesc container;
            if (const Node *of = node.child(0)) {
                // The container of "name of window 1" is an element and stays a reference, so it
                // is nested in this specifier. A container that is itself a property is fetched
                // first, and its value is put in its place. Without "of" the container stays an
                // empty descriptor, which stands for the application itself.
                const std::optional<Value> value = fetched(*of);
                if (!value)
                    return std::nullopt;
                ScriptError error;
                std::optional<AEDesc> desc = boundedDescriptorOf(*value, ItemForm::FileURLs, &error);
                if (!desc)
                    return fail(of, std::move(error));
                container = std::move(*desc);
            }
            AEPutParamDesc(specifier, keyAEKeyForm, valueDesc(typeEnumerated, formPropertyID));
            AEPutParamDesc(specifier, keyAEDesiredClass, valueDesc(typeType, cProperty));
            AEPutParamDesc(specifier, keyAEKeyData, valueDesc(typeType, node.code));
            AEPutParamDesc(specifier, keyAEContainer, container);
        } else if (!node.child(0)) {
            AEPutParamDesc(specifier, keyAEKeyForm, valueDesc(typeEnumerated, formAbsolutePosition));
            AEPutParamDesc(specifier, keyAEDesiredClass, valueDesc(typeType, node.code));
            // An element class without a key means every element, which Apple Events express as an
            // absolute position whose key is the ordinal "all".
            AEPutParamDesc(specifier, keyAEKeyData, valueDesc(typeAbsoluteOrdinal, kAEAll));
            AEPutParamDesc(specifier, keyAEContainer, AEDesc{});
        } else {
            const std::optional<Value> key = fetched(*node.child(0));
            if (!key)
                return std::nullopt;
            // An integer key is a position and another kind is made text and taken as a name, so
            // window 1 and window "1" lead to different specifiers.
            const bool byIndex = key->kind == Value::Kind::Integer;
            const std::optional<Value> name = byIndex ? key : converted(*key, fourCharCode("TEXT"), *node.child(0));
            if (!name)
                return std::nullopt;
            AEPutParamDesc(specifier, keyAEKeyForm, valueDesc(typeEnumerated, byIndex ? formAbsolutePosition : formName));
            AEPutParamDesc(specifier, keyAEDesiredClass, valueDesc(typeType, node.code));
            AEPutParamDesc(specifier, keyAEKeyData, descriptorOf(*name));
            AEPutParamDesc(specifier, keyAEContainer, AEDesc{});
        }
        specifier.descriptorType = typeObjectSpecifier;
        // The reference carries its application along, name and kind of name, because get later
        // sends to what is stored here and not to the tell block of that time.
        Value value = Value::fromReference(std::move(specifier), application.text);
        value.byIdentifier = application.byIdentifier;
        return value;
    }

    static QString termText(const Node &node) { return node.text.isEmpty() ? QStringLiteral("object") : node.text; }

    std::optional<Value> command(const Node &node)
    {
        CommandEvent event;
        event.eventClass = node.eventClass;
        event.eventID = node.eventID;
        event.name = node.text;
        // Parameters go as they are: a reference names what the application
        // is to act on, and is not asked for first.
        if (const Node *direct = node.child(0)) {
            std::optional<Value> value = evaluate(*direct);
            if (!value)
                return std::nullopt;
            event.direct = std::move(*value);
        }
        // Child 0 is reserved for the direct parameter, even when there is none, so keyword i
        // belongs to child i + 1. Parameters are evaluated after the direct one, in the order of
        // the keywords, and the first to fail stops the command from being sent.
        for (size_t i = 0; i < node.keywords.size(); ++i) {
            std::optional<Value> value = evaluate(*node.child(i + 1));
            if (!value)
                return std::nullopt;
            event.parameters.emplace_back(node.keywords[i], std::move(*value));
        }
        return send(node, event);
    }

    const CompiledScript &m_script;
    ScriptGlobals &m_globals;
    // May be null when the caller does not want the details; a failure then shows only in the
    // missing result.
    ScriptError *m_error;
    // Stays set once a failure is recorded. No statement here catches an error, so nothing has to
    // clear it.
    bool m_failed = false;
    int m_depth = 0;
    quintptr m_stackBase = 0; // where the run's stack began, to measure how much it took
    const std::chrono::milliseconds m_timeLimit{runTimeLimitMilliseconds()};
    QDeadlineTimer m_deadline;
    // The last one belongs to the code now running. run and call push a frame before the first
    // statement, so variable and store can use back() without a test.
    std::vector<Frame> m_frames;
    std::vector<Value> m_targets; // the tell blocks we are in, innermost last
    // The value of the last statement that gave one. A handler call overwrites it, but a statement
    // sets it after its expression is done, so the statement's own value stands at the end.
    Value m_result;
    // Means something only directly after a block ended with Flow::Return; with another flow it
    // may still hold what an earlier handler returned.
    Value m_returned;
    ScriptMemory m_memory;
};

} // namespace

namespace {

// An allocation that fails outside an expression (a variable's slot, the
// run's own bookkeeping) ends the run as out of memory too.
template <typename Run>
std::optional<Value> guarded(const Run &run, ScriptError *error)
{
    // The Interpreter is gone by the time the catch runs, so the error is written straight to the
    // caller's object and has no range. Globals the script had set before the allocation failed
    // keep their new values.
    try {
        return run();
    } catch (const std::bad_alloc &) {
        if (error)
            *error = outOfMemoryError();
        return std::nullopt;
    }
}

} // namespace

std::optional<Value> runScript(const CompiledScript &script, ScriptGlobals &globals, ScriptError *error)
{
    // A handler named run takes the place of the top level, whose statements are then not carried
    // out. It is called without arguments, so one that declares parameters fails with the wrong
    // count error.
    if (script.handlers.contains(nameKey(QStringLiteral("run"))))
        return callHandler(script, globals, QStringLiteral("run"), {}, error);
    return guarded([&] { return Interpreter(script, globals, error).run(); }, error);
}

std::optional<Value> callHandler(const CompiledScript &script, ScriptGlobals &globals, const QString &name,
                                 const ValueList &arguments, ScriptError *error)
{
    // The null caller marks a call from outside the script: an unknown name or a wrong count is
    // then reported without a range in the source. The top level is not run first, so the handler
    // finds just the globals earlier runs left behind. The call has its own deadline and memory
    // count.
    return guarded([&] { return Interpreter(script, globals, error).call(name, arguments, nullptr); }, error);
}

} // namespace platform::applescript
