// What the stage builds the character from; tests hand the stage stand-ins instead.
import { DialogueBubble, bubbleBox, bubbleFontSize, fitBubble } from '../bubble/DialogueBubble.js';
import { DialogueLibrary } from '../dialogue/DialogueLibrary.js';
import { IdleBehaviour } from '../emotion/IdleBehaviour.js';
import { MoodEngine } from '../emotion/MoodEngine.js';
import { PetAI } from '../emotion/PetAI.js';
import { SpeechCoordinator } from '../emotion/SpeechCoordinator.js';
import { HitAreas } from '../hitareas/HitAreas.js';
import { InteractionManager } from '../interaction/InteractionManager.js';
import { PetModel } from '../model/PetModel.js';
import { ChatPerformance } from '../performance/ChatPerformance.js';

export const PET_COMPONENTS = Object.freeze({
  PetModel,
  DialogueLibrary,
  HitAreas,
  DialogueBubble,
  SpeechCoordinator,
  InteractionManager,
  IdleBehaviour,
  MoodEngine,
  PetAI,
  ChatPerformance,
  bubbleBox,
  bubbleFontSize,
  fitBubble,
});
