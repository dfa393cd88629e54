// The gate between the character's lines and the speech bubble.

/**
 * The speech coordinator decides from state(); an open chat window does the talking, so other
 * lines wait while it is open. Collaborators: character (PetCharacter: bubble, coordination, null
 * until built); chat (PetChatWindow: state, the chat window's { open, busy, typing }); handling
 * (PetHandling: interacting, whether a press or drag is under way); loop (PetFrameLoop: paused,
 * running).
 */
export class PetSpeech {
  constructor({ dialogue, character, chat, handling, loop }) {
    this._dialogue = dialogue;
    this._character = character;
    this._chat = chat;
    this._handling = handling;
    this._loop = loop;
  }

  state() {
    const chat = this._chat.state;
    return {
      interacting: this._handling.interacting,
      speaking: chat.busy === true || chat.typing === true || this._character.bubble?.isActive === true,
      paused: this._loop.paused || !this._loop.running,
    };
  }

  _chatHoldsSpeech() {
    return this._chat.state.open === true;
  }

  speak(line, kind) {
    if (!line) return;
    if (this._chatHoldsSpeech() && kind !== 'conversation') return;
    if (this._character.coordination?.canSpeak(kind)) this._character.bubble?.play(line);
  }

  playInteraction(tag) {
    if (this._chatHoldsSpeech() || !this._character.coordination?.canSpeak('interaction')) return;
    const line = this._dialogue.resolveSceneTag('interaction', tag) ?? this._dialogue.resolveSceneTag('interaction', 'body');
    if (line) this.speak(line, 'interaction');
  }

  playRandom(kind = 'ambient') {
    if (this._chatHoldsSpeech() || !this._character.coordination?.canSpeak(kind)) return;
    const line = this._dialogue.resolveRandom();
    if (line) this.speak(line, kind);
  }
}
