import '../platform/platform.js';
import '../theme/theme.css';
