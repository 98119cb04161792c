#pragma once
// The Build command's stages: how the build dialog (buildaudiodialog.h) turns a text into one
// sound file. The dialog runs one stage at a time, each begun by a one-shot timer a pacing
// pause after the last one ended. The stages are the dialog's members: NextStep and Finish sit in
// buildaudiodialog.cpp beside the timer that begins each stage, the others in buildstages.cpp; the
// work each one hands to a worker thread lives in ../ (named below).
//
// In the order a build meets them:
//   Copy      every audio tag's file, its header checked as reading checks it, copied beside the
//             steps; then NextStep. A file that is not there leaves its step without sound.
//   NextStep  the next piece of work: first each audio tag's file (already copied beside the
//             steps) goes to Resample; then the step driver (buildsteps.h) gives the next step:
//             text goes to Speak, a voice or audio tag to NextStep again, and when no step is
//             left, Link. With tags off the whole text is the single step.
//   Speak     the step's text into its speech file, with the step's voice, rate and volume (the
//             dubbing scheme's voice when a tags-off build is dubbed).
//   Resample  the speech file to the chosen quality (resample.h). With tags on, back to
//             NextStep, unless the steps' sound so far passes what a wave file can hold (the
//             build fails there); with tags off, to Dub when the scheme dubs the build, else to Finish for
//             MP3 or Place for a wave.
//   Dub       tags off only: the scheme's tempo, pitch and speed (dubbing.h); then Finish for
//             MP3, else Place.
//   Link      tags on: the resampled steps joined into the build's wave (buildlink.h); then
//             Finish for MP3, else Place.
//   Finish    MP3 only: the wave is handed back to the Build command (the reader's
//             documents/buildcommand.h), which has Dravelin encode it (mp3compressdialog.h).
//
//   Place     a wave output: the finished wave goes beside the output (a copy when the temporary
//             folder is on another file system) and is written to the disk; then, once no stop
//             question is open, it takes the output's name and the build ends with its message.
//
// Copy begins as soon as Start has chosen the output, Place as soon as the wave is made; the
// timer begins the others, which the enum names. Like the stages that speak, resample, dub and
// link, Copy and Place read and write whole files on a worker: the window goes on answering, and
// a stop or a session end is served between two blocks. None is the state between stages and
// after a stop.
enum class BuildStage { None, NextStep, Speak, Resample, Dub, Link, Finish };
