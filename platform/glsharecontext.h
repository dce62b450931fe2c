// Qt's setter of the OpenGL context that every later context shares with. Qt's GUI library exports
// it without making it part of its public interface, so it is looked up in the running process
// rather than linked: a Qt without it leaves the browser without a shared context instead of
// keeping the program from starting.
#pragma once

class QOpenGLContext;

using GlobalShareContextSetter = void (*)(QOpenGLContext *context);

// nullptr when the loaded Qt does not export the setter.
GlobalShareContextSetter findGlobalShareContextSetter();
