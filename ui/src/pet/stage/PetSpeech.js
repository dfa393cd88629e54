// The gate between the character's lines and the speech bubble.

/**
 * The speech coordinator decides from state(); an open chat window does the talking, so other
 * lines wait while it is open. Collaborators: bubble() and coordination() (null until built),
 * chat() the chat window's { open, busy, typing }, interacting() whether a press or drag is under
 * way, halted() whether the frame loop is paused or not yet running.
 */
export class PetSpeech {
  constructor({ dialogue, bubble, coordination, chat, interacting, halted }) {
    this._dialogue = dialogue;
    this._bubble = bubble;
    this._coordination = coordination;
    this._chat = chat;
    this._interacting = interacting;
    this._halted = halted;
  }

  state() {
    const chat = this._chat();
    return {
      interacting: this._interacting(),
      speaking: chat.busy === true || chat.typing === true || this._bubble()?.isActive === true,
      paused: this._halted(),
    };
  }

  _chatHoldsSpeech() {
    return this._chat().open === true;
  }

  speak(line, kind) {
    if (!line) return;
    if (this._chatHoldsSpeech() && kind !== 'conversation') return;
    if (this._coordination()?.canSpeak(kind)) this._bubble()?.play(line);
  }

  playInteraction(tag) {
    if (this._chatHoldsSpeech() || !this._coordination()?.canSpeak('interaction')) return;
    const line = this._dialogue.resolveSceneTag('interaction', tag) ?? this._dialogue.resolveSceneTag('interaction', 'body');
    if (line) this.speak(line, 'interaction');
  }

  playRandom(kind = 'ambient') {
    if (this._chatHoldsSpeech() || !this._coordination()?.canSpeak(kind)) return;
    const line = this._dialogue.resolveRandom();
    if (line) this.speak(line, kind);
  }
}
