#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <utility>

/// Where every error of the program ends. Qt does not support exceptions that unwind through
/// its own code (signal delivery, event dispatch), so each entry point that Qt calls (a slot,
/// an event filter, the start-up) catches its errors and shows them here: slots are connected
/// through Guarded, other entry points run their work through RunGuarded.

/// What the error box shows of an error: its message, and the advice above it when it has one.
struct TErrorReport {
    QString Message;
    QString Advice;
};

/// Shows Report in the standard error box (a critical message box titled "Ошибка" over the
/// active window) and returns when the user closes it. The box's text is the message; with
/// advice, the advice is its text and the message follows as its informative text.
void ShowErrorBox(const TErrorReport& Report);

/// The exception being handled as the error box shows it: what() of a std::exception
/// (TError's message, or "std::bad_alloc" and the like), with a TAdvisedError's advice.
/// Precondition: called inside a catch block. Anything thrown that is no std::exception is a
/// fault of the program, not an error: it ends the program (std::terminate) rather than being
/// shown as if it were one.
TErrorReport CurrentError() noexcept;

/// Calls Handler(Args...); an exception it throws is shown in the error box once the handler
/// has unwound, and goes no further. Returns false when the handler failed, so that an event
/// filter can stop the event as an unhandled exception would have.
template <class THandler, class... TArgs>
bool RunGuarded(THandler&& Handler, TArgs&&... Args) noexcept {
    TErrorReport report;
    try {
        std::invoke(std::forward<THandler>(Handler), std::forward<TArgs>(Args)...);
        return true;
    } catch (...) {
        report = CurrentError();
    }
    ShowErrorBox(report);
    return false;
}

/// Handler as a slot whose errors end in the error box:
///     connect(Link, &TLinkLabel::Clicked, this, Guarded([this, Link] { LinkClick(Link); }));
/// The slot takes as many of the signal's arguments as Handler does, as Qt's connect does for a
/// plain lambda.
template <class THandler> auto Guarded(THandler Handler) {
    return [Handler = std::move(Handler)]<class... TArgs>(
        TArgs && ... Args) requires std::invocable<const THandler&, TArgs...> {
        RunGuarded(Handler, std::forward<TArgs>(Args)...);
    };
}

/// Object's member function Handler as a slot whose errors end in the error box:
///     connect(Button, &QPushButton::clicked, this, Guarded(this, &TFiNat::RequestButtonClick));
/// Connect it with Object as the context, so that the connection ends with the object.
template <class TObject, class TBase, class... TParams>
requires std::derived_from<TObject, TBase>
auto Guarded(TObject* Object, void (TBase::*Handler)(TParams...)) {
    return [Object, Handler](TParams... Args) {
        RunGuarded(Handler, Object, std::forward<TParams>(Args)...);
    };
}
