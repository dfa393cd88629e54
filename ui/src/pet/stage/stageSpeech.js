// The gate between the character's lines and the speech bubble.

export const speechMethods = {
  // The state the speech coordinator decides on.
  _speechState() {
    return {
      interacting: this._leftDown === true || this._dragging === true || this.interaction?.isBusy === true,
      speaking: this._remoteChat.busy === true || this._remoteChat.typing === true || this._bubble?.isActive === true,
      paused: this._loop.paused || !this._loop.running,
    };
  },

  // An open chat window does the talking.
  _chatHoldsSpeech() {
    return this._remoteChat.open === true;
  },

  _speak(line, kind) {
    if (!line) return;
    if (this._chatHoldsSpeech() && kind !== 'conversation') return;
    if (this._coordination?.canSpeak(kind)) this._bubble?.play(line);
  },

  _playInteraction(tag) {
    if (this._chatHoldsSpeech() || !this._coordination?.canSpeak('interaction')) return;
    const line = this.dialogue.resolveSceneTag('interaction', tag) ?? this.dialogue.resolveSceneTag('interaction', 'body');
    if (line) this._speak(line, 'interaction');
  },

  _playRandom(kind = 'ambient') {
    if (this._chatHoldsSpeech() || !this._coordination?.canSpeak(kind)) return;
    const line = this.dialogue.resolveRandom();
    if (line) this._speak(line, kind);
  },
};
